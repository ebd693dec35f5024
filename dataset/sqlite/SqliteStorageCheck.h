#pragma once

#include "dataset/EngineHeader.h"
#include "dataset/StorageCheck.h"

namespace arenda {

class SqliteConnection;

// The checks of a database file: the engine's integrity check, its check of the references,
// and the storage rules of the columns' declared types (MONEY a whole 64-bit count of
// ten-thousandths, DATETIME text in the stored form of the years 0001–9999, VARCHAR(n) at most
// n characters of UTF-8 without NUL). The check reads every page once: a larger cache spares
// decrypting them again.
class SqliteStorageCheck : public StorageCheck
{
public:
    explicit SqliteStorageCheck(SqliteConnection& connection);

    bool keepsItsOwnRules() const override { return false; }
    void integrity(bool quick, const Found& found) override;
    void references(const FoundReference& found) override;
    QStringList tables() override;
    void storageRules(const QString& table, const QStringList& required, const FoundFault& found) override;

private:
    SqliteConnection& m_connection;
};

} // namespace arenda
