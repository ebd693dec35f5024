#pragma once

#include "data/AgreementBalance.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace arenda {

class SqlConnection;

// The balances of the agreements that a condition on RntAgr (written with the alias "a", its
// parameters bound from `values`) chooses, read with four grouped statements: the agreements'
// dates, deposits and clients, their positions by agreement (settled charges summed; the
// positions still counting grouped by their rate), their other charges and their money
// movements. What each agreement owes is then AgreementBalance::owed with the desk's rules.
// For a few agreements: every agreement's balance is data/AgreementBalances, whose passes over
// whole tables cost less than testing the condition for each row.
class BalanceReader
{
public:
    using Values = std::vector<std::pair<QString, QVariant>>;

    static QHash<qint64, AgreementBalance> read(SqlConnection& connection, const RentalRules& rules,
                                                const QString& condition, const Values& values = {});
};

} // namespace arenda
