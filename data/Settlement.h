#pragma once

#include "data/RentalRules.h"

#include <optional>

namespace arenda {

class SqlConnection;

// The desk's rules for money as the database keeps them (the one row of CalcRule); the defaults
// when the row is missing. Raises a DatabaseError when the table cannot be read.
RentalRules readRentalRules(SqlConnection& connection);

// Writes the rules into the one row of CalcRule (making it when missing), in the caller's write
// transaction or one of its own. Raises a DatabaseError, also for rules that cannot be kept
// (RentalRules::fault()).
void writeRentalRules(SqlConnection& connection, const RentalRules& rules);

// Settles the positions still counting of agreements that came back (the agreement's actual
// return is set, the position has no charge yet): each gets the agreement's return as its own
// (unless it has one) and the days, late days, rent and late fee the rules give for it, as a
// return at the counter would. All such agreements, or the one given. Runs in the caller's write
// transaction or one of its own; returns how many positions were settled. Raises a
// DatabaseError.
int settleReturnedPositions(SqlConnection& connection, const RentalRules& rules,
                            std::optional<qint64> agreement = std::nullopt);

} // namespace arenda
