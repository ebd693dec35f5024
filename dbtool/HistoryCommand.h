#pragma once

namespace arenda {

struct DbToolContext;

// arenda-db history FILE|URI [--table T] [--key K]: the change log, one line a changed field,
// oldest first: when, who, which row, the field by its title, old → new.
int runHistory(const DbToolContext& c);

} // namespace arenda
