#pragma once

#include <QString>
#include <memory>

namespace arenda {

class TDM;

// What the benchmark programs share: the database they work on, named by their first argument
// with its password in ARENDA_DB_PASSWORD, and the memory they use.
namespace bench {

// The database named on the command line, as the settings' DBPath and DBPassword. Without one,
// prints how to call the program ("PROGRAM PATH, with the password in ARENDA_DB_PASSWORD") and
// returns an empty text. `what` names the argument: "PATH", "URI".
QString databaseArgument(int argc, char** argv, const char* what = "PATH");

// A data module opened on the database of the settings; null, with the error printed, when it
// cannot be opened.
std::unique_ptr<TDM> openDesk();

// Both: a data module opened on the database named on the command line; null when there is
// none or it cannot be opened, with the reason printed.
std::unique_ptr<TDM> openDesk(int argc, char** argv, const char* what = "PATH");

// The memory the process holds now and the most it has held, in kilobytes.
long residentKb();
long peakKb();

} // namespace bench
} // namespace arenda
