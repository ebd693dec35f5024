#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace arenda {

class Connection;

// Opens an existing database file with its password; with `checkVersion` the version record
// must be the one this program requires ("Неверная версия БД." otherwise). Never creates a
// file. Raises a ToolError with the engine's message.
std::unique_ptr<Connection> openDatabaseFile(const QString& path, const QString& password,
                                             bool checkVersion = true);

// Creates a new encrypted database file with the schema, then runs `fill` on it. The file is
// built under a temporary name in the same folder and only renamed to `path` once it is
// complete and closed; an existing file is never overwritten, and on any failure nothing is
// left behind. Raises a ToolError.
void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill = {});

// The text of the error for a file that exists already.
QString fileExistsMessage(const QString& path);

} // namespace arenda
