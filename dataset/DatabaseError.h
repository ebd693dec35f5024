#pragma once

#include <QString>
#include <stdexcept>

namespace arenda {

// An error of the database layer. The message is what the user sees: a Russian sentence, with
// the engine's own text in parentheses after it when the engine reported the error.
class DatabaseError : public std::runtime_error
{
public:
    // What went wrong, in the program's words. Each engine maps its own error codes to these
    // (the connection's error mapping); the sentences shown for them are written in one place,
    // describe().
    enum class Reason
    {
        Other,            // an error of the layer itself: the message is already the sentence
        Engine,           // an engine error with no better reason
        NotADatabase,     // wrong password, or not a database file; subject: the path
        FileMissing,      // subject: the path
        CannotOpen,       // the file cannot be opened or read; subject: the path
        NoPermission,     // the engine was refused access to the file; subject: the path
        Busy,             // another program holds a lock longer than the connection waits
        DiskFull,         //
        ReadOnly,         // the file or its folder cannot be written
        ReferenceInUse,   // a delete of a row that other rows still refer to
        ReferenceMissing, // a row that refers to a row that is not there
        Required,         // a field that must have a value has none; subject: the field
        Invalid,          // a value the database's checks refuse
        Duplicate,        // a value that must be unique already exists
        Refused,          // a rule of the database refused the change
        Io,               // reading or writing the file failed
        Corrupt,          // the file is damaged
        Changed,          // the row is no longer as it was read: another program changed it
        Interrupted,      // the statement was stopped on request (a signal, for a command-line tool)
        OutOfMemory,      //
        Unreachable,      // the database server cannot be reached; subject: host and port
        ConnectionLost,   // the connection to the server broke; the next action connects again
        ServerSilent,     // the server did not answer within the statement limit, and the
                          // connection was dropped as a lost one; subject: the limit in seconds
        LoginRefused,     // the server refused the role or its password; subject: role and server
        NoSuchDatabase,   // the server has no database of that name; subject: its name
    };

    explicit DatabaseError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    // An error for a reason: subject is what the sentence names (a path, a field's title or
    // the engine's name of a column), engineText the engine's own words, kept for support, and
    // resultCode the engine's own code for the error (0 for an error of the layer itself).
    DatabaseError(Reason reason, const QString& subject, const QString& engineText = QString(),
                  int resultCode = 0);

    const QString& message() const noexcept { return m_message; }
    // The message for a program that ends after the error (at start-up, or a command-line tool):
    // as message(), but a lost connection promises no next action that connects again.
    QString endingMessage() const;
    Reason reason() const noexcept { return m_reason; }
    const QString& subject() const noexcept { return m_subject; }
    const QString& engineText() const noexcept { return m_engineText; }
    // The engine's result code (SQLite's extended code; a PostgreSQL SQLSTATE packed as the
    // server packs it, see sqlState()); 0 when the engine reported nothing.
    int resultCode() const noexcept { return m_resultCode; }

    // A five-character SQLSTATE packed into an int (six bits a character, as the server does)
    // and back.
    static int packSqlState(const char* state);
    static QString sqlState(int packed);

    // The same error naming another subject (a column's title instead of its name).
    DatabaseError withSubject(const QString& subject) const;

    // The sentence the user reads for a reason, without the engine's text.
    static QString describe(Reason reason, const QString& subject = QString());
    // The reason in a few words, starting in lower case, for a sentence that first names what
    // failed ("Не удалось открыть базу данных: <clause> (<engine text>)"); empty for Other and
    // Engine, which say nothing beyond the engine's own text.
    static QString clause(Reason reason);

private:
    static QString compose(Reason reason, const QString& subject, const QString& engineText);
    static QString withEngineText(Reason reason, const QString& sentence, const QString& engineText);

    QString m_message;
    Reason m_reason = Reason::Other;
    QString m_subject;
    QString m_engineText;
    int m_resultCode = 0;
};

// Raised by an event handler to cancel the running operation without any message
// (a declined confirmation, for example).
class SilentAbort : public std::exception
{
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

} // namespace arenda
