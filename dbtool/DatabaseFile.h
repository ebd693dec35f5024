#pragma once

#include "data/DatabaseCreation.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace arenda {

class SqlConnection;

// What arenda-db does with a database file: the part of a location (DatabaseLocation) that is a
// path on this machine.

// Opens an existing database file with its password; with `checkVersion` the version record
// must be the one this program requires ("Неверная версия БД." otherwise). Never creates a
// file; an empty file is refused without being opened. A signal stops a running statement.
// Raises a ToolError whose reason is a Russian sentence followed by the engine's text.
std::unique_ptr<SqlConnection> openDatabaseFile(const QString& path, const QString& password,
                                                bool checkVersion = true);

// Creates a new encrypted database file with the schema, then runs `fill` on it, as
// createDatabase does (temporary file, then rename; never over an existing file); a signal
// interrupts the work. Missing folders above the file are made first, readable by the user only,
// as the program's first run makes them; returns those it made (and removes them again when
// the file cannot be made). Raises a ToolError whose reason is a Russian sentence followed by the
// engine's text.
QStringList createDatabaseFile(const QString& path, const QString& password,
                               const std::function<void(SqlConnection&)>& fill = {});

// Removes a database file that createDatabaseFile made, with its journals, and the folders it
// made for it; returns the sentence that says what became of it.
QString removeDatabaseFile(const QString& path, const QStringList& folders);

// Refuses a path that is taken already (a file, or a link to nothing): a new file is never
// written over it. Raises a ToolError.
void refuseExistingFile(const QString& path);

// The text of the error for a file of zero length.
QString emptyFileMessage(const QString& path);

// Refuses a database argument that names no regular file with data: a missing file, a folder, a
// named pipe, a device or a socket (reading one of those would wait for ever or read no
// database), and a file of zero length. Checked before a password is asked and before the
// engine opens anything. Raises a ToolError.
void requireDatabaseFile(const QString& path);

} // namespace arenda
