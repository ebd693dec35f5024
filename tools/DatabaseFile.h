#pragma once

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

// Creates a new encrypted database file with the schema, then runs `fill` on it. The file is
// built under a temporary name in the same folder ("NAME.arenda-db-XXXXXX.tmp", locked while it
// is written), flushed to disk and only then renamed to `path`; an existing file is never
// overwritten, and on any failure nothing is left behind. Raises a ToolError.
void createDatabaseFile(const QString& path, const QString& password,
                        const std::function<void(Connection&)>& fill = {});

// Removes from the folder of `path` the temporary files of earlier runs of createDatabaseFile
// that were killed before they could clean up: files named as above (with their journals) that
// are older than a minute and that no running process holds. Returns the paths removed.
QStringList removeLeftovers(const QString& path);

// The text of the error for a file that exists already.
QString fileExistsMessage(const QString& path);
// The text of the error for a file of zero length.
QString emptyFileMessage(const QString& path);

} // namespace arenda
