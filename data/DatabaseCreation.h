#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace arenda {

class SqlConnection;

// Creates a new encrypted database file at `path` with `password`, as the program's first run
// and arenda-db create and demo do. The file is built under a temporary name in the same folder
// ("NAME.arenda-db-XXXXXX.tmp", locked while it is written), flushed to disk and only then
// renamed to `path`; an existing file is never overwritten, and on any failure nothing is left
// behind. `build` runs on the connection to the new file and must create the schema (and may
// fill the tables); without it the schema alone is created. Raises a DatabaseError with a Russian
// message; errors that `build` raises of another kind pass through unchanged.
void createDatabase(const QString& path, const QString& password,
                    const std::function<void(SqlConnection&)>& build = {});

// Writes a new file at `path` as createDatabase does: `write` gets the path of a temporary
// file beside it (empty, locked against removal by another run) and writes the file there,
// closing what it opened on it; the file is then flushed to disk and renamed to `path`, which
// is never overwritten. When `write` raises, nothing is left behind and the error passes
// through. Raises a DatabaseError when the file cannot be made or renamed.
void writeNewFile(const QString& path, const std::function<void(const QString& temporaryPath)>& write);

// Removes from the folder of `path` the temporary files of earlier runs of createDatabase that
// were killed before they could clean up: files named as above (with their journals) that are
// older than a minute and that no running process holds. Returns the paths removed.
QStringList removeCreationLeftovers(const QString& path);

// Creates the folder and the folders above it that are missing, each readable by the user only
// (0700), and returns those it created, from the top down. Raises a DatabaseError naming the
// folder that could not be made and why.
QStringList makeFolder(const QString& folder);
// Removes the folders that makeFolder created, from the bottom up, each only while it is empty.
void removeFolders(const QStringList& folders);

// The text of the error for a file that exists already.
QString fileExistsMessage(const QString& path);

} // namespace arenda
