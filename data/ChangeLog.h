#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace arenda {

class SqlConnection;

// The change log of schema addition 2: every insert, update and delete of the program's tables,
// written by the database's own triggers in the transaction of the change (so that a change made
// by another program is logged too, without a desk). A row of the log is one change: its moment,
// desk and user, table, key, operation, the agreement the row is or belongs to, and the fields
// with their values as stored, in one text both engines write alike:
//   NAME='VALUE';          each field with a value of a new or deleted row
//   NAME=OLD>NEW;          each field an update changed
// where a value is NULL or its text in single quotes with quotes inside doubled (money as its
// count of ten-thousandths, a date-time as 'YYYY-MM-DD HH:MM:SS'). One row a change, rather than
// a table of fields beside it: a change is written by one insert, read (by the desks following
// the log, the history window and arenda-db history) without a join, and copied and checked as
// one more table; the text is read back by decode() alone.
class ChangeLog
{
public:
    enum class Operation
    {
        Insert,
        Update,
        Delete,
    };

    // One field of a change: its values before and after as the log stores them (text; null
    // when the field had none, or for the side an insert or delete has not).
    struct FieldChange
    {
        QString field;
        QVariant before;
        QVariant after;
        bool operator==(const FieldChange& other) const = default;
    };

    struct Entry
    {
        qint64 id = 0;
        QDateTime moment;
        QString desk; // empty: another program
        QString user;
        QString table;
        qint64 key = 0;
        Operation operation = Operation::Update;
        std::optional<qint64> agreement;
        QString changes; // the text of the fields
    };

    // The tables whose changes are logged, in the order of schemaTables().
    static const QStringList& loggedTables();
    // Whether the database has the log (addition 2).
    static bool exists(SqlConnection& connection);
    // Makes the triggers that write the log, where the engine's part of addition 2 leaves them
    // to the program (the file's, written from the tables' columns as the database has them),
    // in place of those an earlier addition made; inside the caller's transaction.
    static void makeTriggers(SqlConnection& connection);
    // Takes the triggers that makeTriggers() makes away again, inside the caller's transaction,
    // for writing a whole new database row by row: a table with triggers takes each row's insert
    // several times slower on the file. makeTriggers() before the commit puts them back.
    static void takeAwayTriggers(SqlConnection& connection);
    // The file's triggers: for each logged table of the database one for each of insert, update
    // and delete, each after taking away the one of its name.
    static QString fileTriggersSql(SqlConnection& connection);

    // Makes every session of the connection write this desk and user into the rows it logs.
    // The desk is cut to 255 characters.
    static void setSessionDesk(SqlConnection& connection, const QString& desk, const QString& user);

    // While it lives, the connection writes no log: for copying or making a whole database,
    // whose rows are no changes at a desk. Rows written into the log itself are kept.
    class Paused
    {
    public:
        explicit Paused(SqlConnection& connection);
        ~Paused();
        Paused(const Paused&) = delete;
        Paused& operator=(const Paused&) = delete;

    private:
        SqlConnection& m_connection;
    };

    // The fields of a change's text; nothing when the text cannot be read.
    static std::optional<std::vector<FieldChange>> decode(Operation operation, const QString& text);
    static QString operationCode(Operation operation);

    // The newest position of the log (the highest key); 0 when it is empty.
    static qint64 lastPosition(SqlConnection& connection);
    // The rows after the position, oldest first, at most `limit`; and those whose keys are given.
    static std::vector<Entry> since(SqlConnection& connection, qint64 position, int limit);
    static std::vector<Entry> withKeys(SqlConnection& connection, const std::vector<qint64>& ids);
    // Whether the log still has the row of this position.
    static bool hasEntry(SqlConnection& connection, qint64 id);
    // The changes of one row, oldest first; of an agreement with its positions, payments and
    // charges.
    static std::vector<Entry> ofRow(SqlConnection& connection, const QString& table, qint64 key);
    static std::vector<Entry> ofAgreement(SqlConnection& connection, qint64 agreement);
    // The changes of a table (every table when empty), of one key when given, oldest first.
    static std::vector<Entry> select(SqlConnection& connection, const QString& table,
                                     std::optional<qint64> key);

private:
    static std::vector<Entry> read(SqlConnection& connection, const QString& where,
                                   const std::vector<QVariant>& values, const QString& tail = QString());
};

} // namespace arenda
