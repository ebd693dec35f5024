#pragma once

#include <QString>

namespace arenda {

class Connection;

// The database engine's failures in the words of arenda-db: a Russian sentence keyed on the
// engine's result code, with the engine's own English text after it in parentheses.

// The Russian reason for a result code (primary or extended), starting in lower case; empty
// for codes that have none.
QString engineReason(int resultCode);

// "<reason> (<engineText>)", or the engine's text alone when the code has no reason.
QString engineFailure(int resultCode, const QString& engineText);

// The code of a statement that a signal ended (see interruptOnSignal).
bool isInterruption(int resultCode);

// Raises the ToolError "<what>: <reason> (<engineText>)"; an interrupted statement raises
// "Прервано." with the interruption's exit status instead.
[[noreturn]] void throwEngineFailure(const QString& what, int resultCode, const QString& engineText);

// The extended result code and the text of the last failed call on an open connection;
// 0 and an empty text when it is closed.
int lastResultCode(const Connection& connection);
QString lastEngineText(const Connection& connection);

// Opens the file read-only with the password and reads its schema, as opening a connection
// does, to learn why that failed: returns the result code (0 when it worked now) and the
// engine's text. Creates nothing and changes nothing.
int probeOpen(const QString& path, const QString& password, QString* engineText);

// Lets a signal caught by Interruption end the statement that is running on the connection.
void interruptOnSignal(Connection& connection);

class DatabaseError;
// Raises "Прервано." with the interruption's exit status when the error is a statement that a
// signal ended (a server's); returns otherwise.
void rethrowInterruption(const DatabaseError& error);

} // namespace arenda
