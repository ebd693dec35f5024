#pragma once

#include "data/AgreementBalance.h"
#include "data/RentalRules.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <optional>
#include <vector>

namespace arenda {

class SqlConnection;

// The balance of every agreement of the database, kept in memory so that the list's "К оплате"
// and the status line's total owed are counted without a statement as time passes. Read whole
// with one pass over the agreements, one over their positions, one over the payments that count
// and the other charges summed by agreement, and again for one agreement after it, its
// positions, charges or payments were saved.
class AgreementBalances
{
public:
    // Reads every agreement's balance by the rules; what was kept before is dropped. Raises a
    // DatabaseError when the database cannot be read.
    void read(SqlConnection& connection, const RentalRules& rules);
    // Reads one agreement's balance again (drops it when the agreement is gone).
    void readOne(SqlConnection& connection, const RentalRules& rules, qint64 agreement);
    void clear();
    bool isRead() const { return m_read; }
    int count() const { return int(m_entries.size()); }

    // The balance kept for the agreement; nullptr when there is none, or its sums are beyond
    // money's range.
    const AgreementBalance* find(qint64 agreement) const;
    // Whether the agreement's sums are beyond money's range (its figures cannot be shown).
    bool isBeyondRange(qint64 agreement) const;
    // What the agreement owes at `now` (negative: paid in advance); nothing when it is not kept
    // or its sums are beyond money's range.
    std::optional<Money> owed(qint64 agreement, const QDateTime& now) const;
    // What the clients owe at `now`: the sum of what each agreement owes where it is more than
    // zero; nothing when that sum is beyond money's range.
    std::optional<Money> totalOwed(const QDateTime& now) const;

    // The statements, for whole reads and for one agreement.
    static QStringList statements();

    // Reads one agreement's balance from the database (the figures the agreement page shows).
    // Raises a DatabaseError, also when a sum is beyond money's range; nothing when there is no
    // such agreement.
    static std::optional<AgreementBalance> readBalance(SqlConnection& connection, const RentalRules& rules,
                                                       qint64 agreement);

private:
    struct Entry
    {
        AgreementBalance balance;
        bool beyondRange = false;
    };
    void readInto(SqlConnection& connection, const RentalRules& rules, std::optional<qint64> agreement,
                  bool grouped);
    void forgetTotal() { m_totalKnown = false; }
    void countFixedTotal() const;

    QHash<qint64, Entry> m_entries;
    RentalRules m_rules;
    bool m_read = false;

    // The part of the total that time does not change (agreements without positions still
    // counting, or that came back), and the agreements that time does change.
    mutable bool m_totalKnown = false;
    mutable std::optional<Money> m_fixedTotal;
    mutable std::vector<qint64> m_counting;
};

} // namespace arenda
