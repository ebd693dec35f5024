#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <functional>

namespace arenda {

// The environment variables that may carry a database password: the program and arenda-db read
// the password from the first, arenda-db passwd the new one from the second.
inline constexpr char PasswordVariable[] = "ARENDA_DB_PASSWORD";
inline constexpr char NewPasswordVariable[] = "ARENDA_DB_NEW_PASSWORD";
// The password of the database that arenda-db copy writes to.
inline constexpr char TargetPasswordVariable[] = "ARENDA_TARGET_DB_PASSWORD";

// The largest password file that is read, in bytes.
inline constexpr qsizetype MaxPasswordFileSize = 4096;

// The password in a password file, read the same way by the program and by arenda-db: the
// file's first line without its line break (a line ends at LF, CRLF or CR) and without a UTF-8
// byte-order mark at the start. A file larger than MaxPasswordFileSize is refused: a regular
// file by its size before anything is read, a device or a pipe as soon as more than that has
// come. A first line that is not UTF-8 is refused too. While the reading waits (for a pipe's
// writer, say), `whileWaiting` is called at least every 100 ms and after a signal; it may throw
// to give up, else the wait goes on. Raises a DatabaseError with a Russian message.
QString readPasswordFile(const QString& path, const std::function<void()>& whileWaiting = {});

// What keeps a new password, typed twice, from being used, in the words the program and
// arenda-db use: "Пароль не может быть пустым.", "Пароли не совпадают."; empty text when it may be
// used.
QString newPasswordProblem(const QString& password, const QString& repeated);

// Takes a variable out of the environment: returns its value, overwrites the text in place
// (so that it is not left in the process's memory of its start-up environment) and removes it,
// so that no child process inherits it. A variable taken earlier by stashEnvironmentVariable
// is returned (once) from there. `wasSet` tells whether there was a value.
QString takeEnvironmentVariable(const char* name, bool* wasSet = nullptr);
// Takes the variable out of the environment at once and keeps its value for the functions
// here; for the start of main, before other threads run.
void stashEnvironmentVariable(const char* name);
// The value kept by stashEnvironmentVariable, else the variable's value in the environment;
// nothing is removed.
QString environmentSecret(const char* name, bool* wasSet = nullptr);

// The environment for a program started by this one: the process's own, without any of the
// password variables.
QProcessEnvironment childProcessEnvironment();

// Makes the running process non-dumpable (no core file, no memory access for other processes
// of the user) and sets its core file limit to 0. Returns false when the system refused.
bool makeProcessNonDumpable();

} // namespace arenda
