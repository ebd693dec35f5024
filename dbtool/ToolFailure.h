#pragma once

#include <QString>

namespace arenda {

class DatabaseError;

// How arenda-db words what went wrong, on one line: the reasons and sentences come from the
// dataset layer's one table (DatabaseError), put after what failed.

// The text on one line: the line breaks of another program's text become spaces.
QString oneLine(QString text);
// A file's path as the messages show it.
QString shownPath(const QString& path);

// Why the database failed, for a sentence that has already named what failed ("Не удалось
// открыть базу данных «…»: <reason>"): where the engine gave the error, the reason in a few
// words (DatabaseError::clause) and the engine's own text in parentheses; otherwise the
// error's sentence.
QString failureReason(const DatabaseError& error);

// Raises the ToolError "<what>: <reason>"; a statement that a signal stopped raises "Прервано."
// with the interruption's exit status instead.
[[noreturn]] void throwFailure(const QString& what, const DatabaseError& error);

// Raises "Прервано." with the interruption's exit status when the error is a statement that a
// signal stopped; returns otherwise.
void rethrowInterruption(const DatabaseError& error);

} // namespace arenda
