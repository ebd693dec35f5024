#pragma once

#include <QString>
#include <memory>

namespace arenda {

class SqlConnection;

// Changing the password of a database file in place (the engine's re-key, which rewrites every
// page under a journal) so that a failure is never reported as success and the file is only
// touched when the change can succeed. Only the file's engine changes its password
// (SqlConnection::canChangePassword); a server's is the role's, changed with the server's tools.

// Refuses, before any password is asked, a file that cannot be re-keyed in place: missing,
// empty, not a regular file, read-only, in a folder that cannot be written (the journal lies
// beside the file), or on a disk with less free space than the file's size. Raises a ToolError.
void checkRekeyable(const QString& path);

// Re-keys the file that `connection` has open with `current` (its version already checked) to
// `chosen`: refuses a damaged file, a file that a running program holds (the program's shared
// DatabaseFileLock) and a file that another connection is using (the engine's lock); holds both
// locks exclusively while it re-keys; then opens the file with the new password to make sure of
// it. On failure raises a ToolError that says what happened and whether the old password still
// opens the file.
void rekeyDatabaseFile(std::unique_ptr<SqlConnection> connection, const QString& path, const QString& current,
                       const QString& chosen);

} // namespace arenda
