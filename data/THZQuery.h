#pragma once

#include "Dataset.h"

namespace arenda {

// A dataset whose failed save or delete is reported once and undone, so that its caller goes
// on as after a success. The guard is switched on by the data module when it is created.
class THZQuery : public Dataset
{
public:
    using Dataset::Dataset;

    void setGuarded(bool guarded) { m_guarded = guarded; }
    bool isGuarded() const { return m_guarded; }
    // How many saves and deletes were refused and undone so far: a caller that must know
    // whether its save went through compares the count before and after.
    int refusedWrites() const { return m_refusedWrites; }

protected:
    void InternalPost() override;
    void InternalDelete() override;

private:
    void reportFailure(const QString& message);
    bool m_guarded = false;
    int m_refusedWrites = 0;
};

// A table behaves as a query on "SELECT * FROM table".
class THZTable : public THZQuery
{
public:
    using THZQuery::THZQuery;
    void setTableName(const QString& table);
};

} // namespace arenda
