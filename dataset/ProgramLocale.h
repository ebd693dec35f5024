#pragma once

#include <QLocale>

namespace arenda {

// The locale the program writes and reads dates, times and money in: Russian, whatever the
// machine's own locale is, because the whole interface and the printed documents are Russian.
const QLocale& programLocale();

} // namespace arenda
