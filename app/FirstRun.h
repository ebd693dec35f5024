#pragma once

namespace arenda {

struct Settings;

// The first run: no database at the default path (the configuration file and the command line
// name none). Asks "База данных не найдена: PATH. Создать новую пустую базу данных?"; on Да asks
// for the new password twice (unless the settings hold one from a file or the environment),
// creates the missing folders and the database as arenda-db create does (temporary file, then
// rename; never over an existing file) and keeps the password in the settings for opening it.
// Returns true when the program goes on to open the database: it was created, or another start
// of the program created it meanwhile (which is said). Returns false when the program must end:
// the user answered Нет or cancelled the password (nothing is created), or the creation failed
// (said in one error box; nothing is left behind).
bool offerNewDatabase(Settings& settings);

} // namespace arenda
