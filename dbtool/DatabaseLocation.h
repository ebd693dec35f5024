#pragma once

#include "dataset/TableCopy.h"

#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>

namespace arenda {

class SqlConnection;
struct DbToolContext;

// A database that a command made: read back to verify it, and removed again when it did not
// come out right.
class NewDatabase
{
public:
    NewDatabase() = default;
    virtual ~NewDatabase() = default;
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;

    // The new database, connected (a new file is opened now with its password). Raises a
    // ToolError.
    virtual SqlConnection& connection() = 0;
    // Removes what was made, closing the connection to it; returns the sentence that says what
    // became of it.
    virtual QString remove() = 0;
};

// Where a command of arenda-db finds its database: a file (a path) or a database on a
// PostgreSQL server (a postgresql:// address). What the commands do with a database that
// depends on which it is happens here: the checks before a password is asked, the prompts, how
// a new database comes to be (a new file under a password of its own, or the program's tables
// in a server's existing database under the role's password) and how it is taken away again,
// and how a failure to open it is told. Every error is a ToolError.
class DatabaseLocation
{
public:
    // What a password is asked for.
    enum class Use
    {
        Open,       // the database of the command
        New,        // a new database of the command (create, demo)
        CopySource, // the database that copy reads
        CopyTarget, // the new database that copy writes
    };

    // What a new database is made with.
    struct Contents
    {
        // Writes its rows, inside the transaction that makes the tables on a server; nothing:
        // the empty tables.
        std::function<void(SqlConnection&)> fill;
        // The rows are written one statement each (the demo's): a server gets them copied from
        // a scratch file, many rows a statement, as each of its statements crosses the network.
        bool rowByRow = false;
        // What a server database that has the program's tables already is refused for:
        // "<clause> только в базу без них".
        QString refusal;
        // Told of the rows copied so far, when rows are copied from a scratch file.
        TableCopy::Progress progress;
    };

    static std::unique_ptr<DatabaseLocation> of(const QString& text);
    virtual ~DatabaseLocation() = default;
    DatabaseLocation(const DatabaseLocation&) = delete;
    DatabaseLocation& operator=(const DatabaseLocation&) = delete;

    const QString& text() const { return m_text; }
    // The location as the messages show it.
    virtual QString shown() const = 0;

    // Refuses, before a password is asked, a location that holds no database to open.
    virtual void requireExisting() const = 0;
    // Refuses, before a password is asked, a location where no new database can be made, and
    // removes what killed runs left there, saying so on `out`.
    virtual void prepareNew(QTextStream& out) const = 0;
    // The password for `use`: from `fileOption` (a password file), the environment variable or
    // the prompt. A new file's password is being chosen (asked twice); every other one exists.
    virtual QString password(const DbToolContext& c, Use use, const QString& fileOption,
                             const char* variable) const = 0;

    // Opens the database; with `checkVersion` it must be of the version this program requires.
    // A signal stops a running statement.
    virtual std::unique_ptr<SqlConnection> open(const QString& password, bool checkVersion) const = 0;
    // Makes a new database with the program's tables and the contents.
    virtual std::unique_ptr<NewDatabase> create(const QString& password, const Contents& contents) const = 0;
    // What create's command says when it made the empty tables.
    virtual QString createdMessage() const = 0;

    // Whether the database's engine changes its password itself (SqlConnection).
    bool canChangePassword() const;

protected:
    explicit DatabaseLocation(QString text) : m_text(std::move(text)) {}

private:
    QString m_text;
};

} // namespace arenda
