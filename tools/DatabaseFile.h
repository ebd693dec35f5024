#pragma once

#include "data/DatabaseCreation.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace arenda {

class Connection;

// Opens an existing database file with its password; with `checkVersion` the version record
// must be the one this program requires ("Неверная версия БД." otherwise). Never creates a
// file; an empty file is refused without being opened. Raises a ToolError whose reason is a
// Russian sentence followed by the engine's text.
std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password,
                                             bool checkVersion = true);

// Creates a new encrypted database file with the schema, then runs `fill` on it, as
// createDatabase does (temporary file, then rename; never over an existing file); a signal
// interrupts the work. Raises a ToolError whose reason is a Russian sentence followed by the
// engine's text.
void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill = {});

// The text of the error for a file of zero length.
QString emptyFileMessage(const QString& path);

} // namespace arenda
