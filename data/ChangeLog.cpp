#include "data/ChangeLog.h"

#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

namespace arenda {

namespace {

const QStringList& logColumns()
{
    static const QStringList columns{
        QStringLiteral("ChgLogID"), QStringLiteral("Dt"),  QStringLiteral("Desk"),
        QStringLiteral("Usr"),      QStringLiteral("Tbl"), QStringLiteral("RecID"),
        QStringLiteral("Op"),       QStringLiteral("Agr"), QStringLiteral("Chg")};
    return columns;
}

// A text as an SQL string literal, which both engines read alike.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// The file's expression for a value of the row `side` (NEW or OLD) as the log writes it: quoted,
// quotes doubled, NULL for none (a number's text is quoted too, as the server writes it).
QString fileValue(const QString& side, const QString& column)
{
    return QStringLiteral("quote(CAST(%1.%2 AS TEXT))").arg(side, column);
}

// The file's expression of the agreement a row of the table is or belongs to.
QString fileAgreement(const QString& table, const QStringList& columns, const QString& side)
{
    if (table == QLatin1String("RntAgr"))
        return side + QStringLiteral(".RntAgrID");
    return columns.contains(QLatin1String("Agr")) ? side + QStringLiteral(".Agr") : QStringLiteral("NULL");
}

// The name of the file's trigger that logs the operation on the table.
QString fileTriggerName(const QString& table, ChangeLog::Operation operation)
{
    return QStringLiteral("ChgLog") + ChangeLog::operationCode(operation) + table;
}

QString fileTrigger(const QString& table, const QStringList& all, ChangeLog::Operation operation)
{
    const QString key = DatabaseCopy::keyOf(table);
    const QString code = ChangeLog::operationCode(operation);
    const bool update = operation == ChangeLog::Operation::Update;
    const QString side =
        operation == ChangeLog::Operation::Delete ? QStringLiteral("OLD") : QStringLiteral("NEW");
    QStringList fields;
    QStringList changed;
    for (const QString& column : all) {
        if (update) {
            changed << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
            fields << QStringLiteral(
                          "CASE WHEN OLD.%1 IS NEW.%1 THEN '' ELSE '%1=' || %2 || '>' || %3 || ';' END")
                          .arg(column, fileValue(QStringLiteral("OLD"), column),
                               fileValue(QStringLiteral("NEW"), column));
        } else if (column != key) {
            fields << QStringLiteral("CASE WHEN %1.%2 IS NULL THEN '' ELSE '%2=' || %3 || ';' END")
                          .arg(side, column, fileValue(side, column));
        }
    }
    const QString event = update ? QStringLiteral("UPDATE")
                                 : (operation == ChangeLog::Operation::Insert ? QStringLiteral("INSERT")
                                                                              : QStringLiteral("DELETE"));
    const QString name = fileTriggerName(table, operation);
    return QStringLiteral("DROP TRIGGER IF EXISTS %9;\n"
                          "CREATE TRIGGER %9 AFTER %3 ON %2%4 BEGIN\n"
                          "  INSERT INTO ChgLog (Dt, Tbl, RecID, Op, Agr, Chg) VALUES (datetime('now', "
                          "'localtime'), '%2', %5.%6, '%1', %7,\n    ''\n    || %8);\nEND;\n")
        .arg(code, table, event,
             update ? QStringLiteral(" WHEN ") + changed.join(QLatin1String(" OR ")) : QString(), side, key,
             fileAgreement(table, all, side), fields.join(QLatin1String("\n    || ")), name);
}

// Reads one quoted value or NULL at `at`; moves past it.
std::optional<QVariant> readValue(const QString& text, qsizetype& at)
{
    if (QStringView(text).mid(at).startsWith(QLatin1String("NULL"))) {
        at += 4;
        return QVariant();
    }
    if (at >= text.size() || text[at] != u'\'')
        return std::nullopt;
    QString value;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (text[i] != u'\'') {
            value += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            value += u'\'';
            ++i;
            continue;
        }
        at = i + 1;
        return QVariant(value);
    }
    return std::nullopt;
}

ChangeLog::Operation operationOf(const QString& code)
{
    if (code == QLatin1String("I"))
        return ChangeLog::Operation::Insert;
    if (code == QLatin1String("D"))
        return ChangeLog::Operation::Delete;
    return ChangeLog::Operation::Update;
}

} // namespace

const QStringList& ChangeLog::loggedTables()
{
    static const QStringList tables = [] {
        QStringList logged;
        for (const QString& table : schemaTables())
            if (!DatabaseCopy::keyOf(table).isEmpty() && table != QLatin1String("ChgLog"))
                logged << table;
        return logged;
    }();
    return tables;
}

bool ChangeLog::exists(SqlConnection& connection)
{
    return connection.dialect().hasTable(connection, QStringLiteral("ChgLog"));
}

QString ChangeLog::operationCode(Operation operation)
{
    switch (operation) {
    case Operation::Insert:
        return QStringLiteral("I");
    case Operation::Delete:
        return QStringLiteral("D");
    case Operation::Update:
        break;
    }
    return QStringLiteral("U");
}

QString ChangeLog::fileTriggersSql(SqlConnection& connection)
{
    QString sql;
    for (const QString& table : loggedTables()) {
        if (!connection.dialect().hasTable(connection, table))
            continue;
        const QStringList columns = DatabaseCopy::columnsIn(connection, table);
        for (const Operation operation : {Operation::Insert, Operation::Update, Operation::Delete})
            sql += fileTrigger(table, columns, operation);
    }
    return sql;
}

void ChangeLog::makeTriggers(SqlConnection& connection)
{
    // The server's part of the addition holds its triggers: one function serves every table.
    if (connection.dialect().schemaName() == QLatin1String("sqlite"))
        connection.exec(fileTriggersSql(connection));
}

void ChangeLog::takeAwayTriggers(SqlConnection& connection)
{
    if (connection.dialect().schemaName() != QLatin1String("sqlite"))
        return;
    QString sql;
    for (const QString& table : loggedTables())
        for (const Operation operation : {Operation::Insert, Operation::Update, Operation::Delete})
            sql += QStringLiteral("DROP TRIGGER IF EXISTS %1;\n").arg(fileTriggerName(table, operation));
    connection.exec(sql);
}

void ChangeLog::setSessionDesk(SqlConnection& connection, const QString& desk, const QString& user)
{
    connection.setSessionSql(schemaSql(connection.dialect(), QStringLiteral("session"))
                                 .arg(literal(desk.left(255)), literal(user.left(255))));
}

ChangeLog::Paused::Paused(SqlConnection& connection) : m_connection(connection)
{
    m_connection.exec(schemaSql(connection.dialect(), QStringLiteral("log-off")));
}

ChangeLog::Paused::~Paused()
{
    try {
        m_connection.exec(schemaSql(m_connection.dialect(), QStringLiteral("log-on")));
    } catch (const DatabaseError&) {
        // The connection is gone, and its session with it.
    }
}

std::optional<std::vector<ChangeLog::FieldChange>> ChangeLog::decode(Operation operation, const QString& text)
{
    std::vector<FieldChange> fields;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype equals = text.indexOf(u'=', at);
        if (equals <= at)
            return std::nullopt;
        FieldChange change;
        change.field = text.mid(at, equals - at);
        at = equals + 1;
        const std::optional<QVariant> first = readValue(text, at);
        if (!first)
            return std::nullopt;
        if (at < text.size() && text[at] == u'>') {
            ++at;
            const std::optional<QVariant> second = readValue(text, at);
            if (!second || operation != Operation::Update)
                return std::nullopt;
            change.before = *first;
            change.after = *second;
        } else if (operation == Operation::Insert) {
            change.after = *first;
        } else if (operation == Operation::Delete) {
            change.before = *first;
        } else {
            return std::nullopt;
        }
        if (at >= text.size() || text[at] != u';')
            return std::nullopt;
        ++at;
        fields.push_back(std::move(change));
    }
    return fields;
}

std::vector<ChangeLog::Entry> ChangeLog::read(SqlConnection& connection, const QString& where,
                                              const std::vector<QVariant>& values, const QString& tail)
{
    const SqlDialect& d = connection.dialect();
    QStringList names;
    for (const QString& column : logColumns())
        names << d.quoted(column);
    const std::unique_ptr<SqlStatement> st =
        connection.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 %5")
                               .arg(names.join(QLatin1String(", ")), d.quoted(QStringLiteral("ChgLog")),
                                    where, d.quoted(QStringLiteral("ChgLogID")), tail));
    for (std::size_t i = 0; i < values.size(); ++i)
        st->bindAt(int(i) + 1, values[i]);
    std::vector<Entry> entries;
    while (st->next()) {
        Entry e;
        e.id = st->int64(0);
        e.moment = dateTimeFromStorage(st->text(1));
        e.desk = st->text(2);
        e.user = st->text(3);
        e.table = st->text(4);
        e.key = st->int64(5);
        e.operation = operationOf(st->text(6));
        if (!st->isNull(7))
            e.agreement = st->int64(7);
        e.changes = st->text(8);
        entries.push_back(std::move(e));
    }
    return entries;
}

qint64 ChangeLog::lastPosition(SqlConnection& connection)
{
    const SqlDialect& d = connection.dialect();
    return connection
        .scalar(QStringLiteral("SELECT max(%1) FROM %2")
                    .arg(d.quoted(QStringLiteral("ChgLogID")), d.quoted(QStringLiteral("ChgLog"))))
        .toLongLong();
}

std::vector<ChangeLog::Entry> ChangeLog::since(SqlConnection& connection, qint64 position, int limit)
{
    const SqlDialect& d = connection.dialect();
    return read(connection, d.quoted(QStringLiteral("ChgLogID")) + QStringLiteral(" > ") + d.parameter(1),
                {QVariant(position)}, QStringLiteral("LIMIT %1").arg(limit));
}

std::vector<ChangeLog::Entry> ChangeLog::withKeys(SqlConnection& connection, const std::vector<qint64>& ids)
{
    if (ids.empty())
        return {};
    const SqlDialect& d = connection.dialect();
    QStringList parameters;
    std::vector<QVariant> values;
    for (const qint64 id : ids) {
        values.emplace_back(id);
        parameters << d.parameter(int(values.size()));
    }
    return read(connection,
                d.quoted(QStringLiteral("ChgLogID")) + QStringLiteral(" IN (") +
                    parameters.join(QLatin1String(", ")) + QLatin1Char(')'),
                values);
}

bool ChangeLog::hasEntry(SqlConnection& connection, qint64 id)
{
    return !withKeys(connection, {id}).empty();
}

std::vector<ChangeLog::Entry> ChangeLog::ofRow(SqlConnection& connection, const QString& table, qint64 key)
{
    return select(connection, table, key);
}

std::vector<ChangeLog::Entry> ChangeLog::ofAgreement(SqlConnection& connection, qint64 agreement)
{
    const SqlDialect& d = connection.dialect();
    return read(connection, d.quoted(QStringLiteral("Agr")) + QStringLiteral(" = ") + d.parameter(1),
                {QVariant(agreement)});
}

std::vector<ChangeLog::Entry> ChangeLog::select(SqlConnection& connection, const QString& table,
                                                std::optional<qint64> key)
{
    const SqlDialect& d = connection.dialect();
    QStringList conditions{QStringLiteral("1 = 1")};
    std::vector<QVariant> values;
    if (!table.isEmpty()) {
        values.emplace_back(table);
        conditions << d.quoted(QStringLiteral("Tbl")) + QStringLiteral(" = ") +
                          d.parameter(int(values.size()));
    }
    if (key) {
        values.emplace_back(*key);
        conditions << d.quoted(QStringLiteral("RecID")) + QStringLiteral(" = ") +
                          d.parameter(int(values.size()));
    }
    return read(connection, conditions.join(QLatin1String(" AND ")), values);
}

} // namespace arenda
