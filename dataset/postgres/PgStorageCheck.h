#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/StorageCheck.h"

namespace arenda {

class SqlConnection;

// The checks of a database on a server. The server keeps its pages, the references, the column
// types and the lengths of texts itself; what its types allow beyond what the program holds is
// looked for: money (numeric) beyond ±922 337 203 685 477,5807, NaN or infinite, and
// date-times outside the years 0001–9999 or infinite. A table is checked by its key, so that
// each finding names its row.
class PgStorageCheck : public StorageCheck
{
public:
    explicit PgStorageCheck(SqlConnection& connection) : m_connection(connection) {}

    bool keepsItsOwnRules() const override { return true; }
    void integrity(bool quick, const Found& found) override;
    void references(const FoundReference& found) override;
    QStringList tables() override;
    void storageRules(const QString& table, const QStringList& required, const FoundFault& found) override;
    std::optional<QStringList> announcingTables() override;

private:
    SqlConnection& m_connection;
};

} // namespace arenda
