#pragma once

#include "dataset/Dataset.h"

namespace arenda {

// A dataset whose failed save or delete is reported once and undone, so that its caller goes
// on as after a success. A save refused only because another program held the database longer
// than the wait is reported and kept pending instead (the row stays in edit or insert with the
// user's values), and the save ends silently (SilentAbort), so that the next save tries again.
// The guard is switched on by the data module when it is created.
class THZQuery : public Dataset
{
public:
    using Dataset::Dataset;

    void setGuarded(bool guarded) { m_guarded = guarded; }
    bool isGuarded() const { return m_guarded; }
    // How many saves and deletes were refused so far (undone, or kept pending when the database
    // was busy): a caller that must know whether its save went through compares the count
    // before and after.
    int refusedWrites() const { return m_refusedWrites; }
    // Runs after a posted row was written, inside the same write transaction: what it writes is
    // saved with the row or, when it raises, not at all (the save is then refused as a whole).
    // The fields read the row as saved.
    Handler afterWrite;

protected:
    void InternalPost() override;
    void InternalDelete() override;

private:
    // The row's write and afterWrite in one transaction.
    void writeWithCompanion();
    void reportFailure(const QString& message);
    // Reads the rows again after a refusal; a failure of that read is reported too, never
    // raised: the dataset keeps the rows it had (or, after a refused delete, stays closed).
    // After a lost connection the rows are read again in place (never closed), and a server
    // still out of reach is not told a second time for the same action.
    void readAgain(bool reopen, bool connectionLost);
    bool m_guarded = false;
    int m_refusedWrites = 0;
};

} // namespace arenda
