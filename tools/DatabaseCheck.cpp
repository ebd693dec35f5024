/*
 * Runs a chain of checks over one database file, writing the details to the stream as they are
 * found and gathering one summary per kind of problem for the caller. The stages are the engine's
 * integrity check, the foreign keys, the storage rules and the row counts. An engine error in one
 * stage becomes a problem of its own and the next stage still runs, unless the file cannot be
 * opened again after a broken integrity check. An interruption is different: failureText throws it
 * as a ToolError, which ends the whole run.
 */
#include "tools/DatabaseCheck.h"

#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "tools/DatabaseFile.h"
#include "tools/EngineReasons.h"
#include "tools/ToolError.h"

#include <optional>
#include <vector>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

namespace {

// Each line break character becomes one space, so "a\r\nb" gives two spaces between a and b. This
// keeps a finding on a single line of the report.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// Makes an SQL identifier: a quote inside the name is doubled, so a"b becomes "a""b". The inner
// QString copy is needed because replace() changes the string it is called on.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The engine's reason for the statement that just failed on the connection.
QString failureText(const Connection& connection, const DatabaseError& error)
{
    // Code and text are taken from the connection first, since a later statement on it would
    // replace them.
    const int code = lastResultCode(connection);
    const QString engineText = oneLine(lastEngineText(connection));
    // Zero means that the engine recorded no failure, so the exception's own message is the one
    // reason available.
    if (code == 0)
        return oneLine(error.message());
    if (isInterruption(code)) // a signal ends the whole check
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
    // The engine's text is preferred; the exception's message fills in when that text is empty.
    return engineFailure(code, engineText.isEmpty() ? oneLine(error.message()) : engineText);
}

// Lines of one kind: the first MaxLines are printed, the rest counted.
class Lines
{
public:
    Lines(QTextStream& out, QString prefix) : m_out(out), m_prefix(std::move(prefix)) {}

    void add(const QString& text)
    {
        // The first text is kept for the summary that run() returns, which quotes one example
        // beside the count.
        if (m_count == 0)
            m_first = text;
        if (m_count < DatabaseCheck::MaxLines)
            m_out << m_prefix << text << Qt::endl;
        ++m_count;
    }
    // Call once after the last add(). With 103 findings and a limit of 100 it prints that 3 more
    // exist; up to the limit it prints nothing.
    void finish()
    {
        if (m_count > DatabaseCheck::MaxLines)
            m_out << m_prefix << "… и ещё " << m_count - DatabaseCheck::MaxLines << Qt::endl;
    }
    qint64 count() const { return m_count; }
    const QString& first() const { return m_first; }

private:
    // Held by reference, so the stream must outlive this object.
    QTextStream& m_out;
    QString m_prefix;
    qint64 m_count = 0;
    QString m_first;
};

// A storage rule of one column, from its declared type.
struct Rule
{
    // Money, Text and Date follow from the declared type of a column; Required is tied to one
    // column by name in rulesOf().
    enum Kind
    {
        Money,
        Text,
        Date,
        Required
    };
    QString column;
    Kind kind;
    // The greatest number of characters allowed. The other kinds leave it at 0, which lets
    // rulesOf() build them from two values.
    int length = 0; // Text

    // Gives an SQL condition that is true for a row breaking the rule. It serves twice in run():
    // in the WHERE clause to find rows and in the column list to tell which rule failed.
    QString broken() const
    {
        const QString c = quoted(column);
        switch (kind) {
        case Money:
            // NULL passes, as its typeof is 'null'. A value of 12.5 has the type 'real' and a
            // number kept as text has 'text', so both are reported.
            return QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(c);
        case Text:
            // For NULL the comparison yields NULL, which WHERE does not take as true, so an empty
            // field is not reported.
            return QStringLiteral("length(%1) > %2").arg(c).arg(length);
        case Date:
            // datetime() returns the canonical form, or NULL for what it cannot read. "2024-01-05"
            // comes back as "2024-01-05 00:00:00" and differs, so it is reported. IS NOT compares
            // NULL as an ordinary value, which catches unreadable text as well; a plain <> would
            // give NULL there and miss it.
            return QStringLiteral("(%1 IS NOT NULL AND datetime(%1) IS NOT %1)").arg(c);
        case Required:
            return QStringLiteral("%1 IS NULL").arg(c);
        }
        return QString();
    }
    // What is shown of the value: its length for a text, which may hold personal data.
    QString shown() const
    {
        const QString c = quoted(column);
        // quote() writes the value as an SQL literal, so the text '12' can be told from the number
        // 12. The cut at 40 characters keeps the line short.
        return kind == Text ? QStringLiteral("length(%1)").arg(c)
                            : QStringLiteral("substr(quote(%1), 1, 40)").arg(c);
    }
    // Expects the result of shown() for the same row. Required ignores it, because a value that
    // breaks that rule is NULL.
    QString describe(const QString& value) const
    {
        switch (kind) {
        case Money:
            return QStringLiteral("%1 — сумма хранится не целым числом десятитысячных (%2)")
                .arg(column, value);
        case Text:
            return QStringLiteral("%1 — текст длиннее %2 символов (%3)").arg(column).arg(length).arg(value);
        case Date:
            return QStringLiteral("%1 — дата не в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС (%2)").arg(column, value);
        case Required:
            return QStringLiteral("%1 — позиция без договора").arg(column);
        }
        return QString();
    }
};

// Derives the rules from the table's own declaration in the file. A column whose type is not
// recognised adds no rule by type, and a table may end up with none.
std::vector<Rule> rulesOf(Connection& connection, const QString& table)
{
    std::vector<Rule> rules;
    Statement columns(connection, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (columns.next()) {
        // In a row of table_info, column 1 is the name and column 2 the declared type. The type is
        // put in upper case because SQLite keeps it as it was written.
        const QString name = columns.text(1);
        const QString type = columns.text(2).trimmed().toUpper();
        if (type == QLatin1String("MONEY")) {
            rules.push_back({name, Rule::Money});
        } else if (type == QLatin1String("DATETIME")) {
            rules.push_back({name, Rule::Date});
        } else if (type.startsWith(QLatin1String("VARCHAR(")) && type.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            // The 8 characters of "VARCHAR(" and the closing bracket are cut off: VARCHAR(50) has
            // 11 characters, so mid(8, 2) leaves "50". A length that is not a positive whole
            // number gives no rule.
            const int length = type.mid(8, type.size() - 9).trimmed().toInt(&ok);
            if (ok && length > 0)
                rules.push_back({name, Rule::Text, length});
        }
        // Stands apart from the chain above, so this column gets the rule in addition to one from
        // its type.
        if (table == QLatin1String("ArgObj") && name == QLatin1String("Agr"))
            rules.push_back({name, Rule::Required});
    }
    return rules;
}

} // namespace

// Splits a row into lines because one row can carry several messages. From "*** in database main
// ***" followed by "Page 5: never used" only the second line remains.
QStringList DatabaseCheck::integrityFindings(const QString& row)
{
    QStringList findings;
    for (const QString& line : row.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString text = oneLine(line);
        // "*** in database main ***" heads the messages of a database.
        const bool heading = text.startsWith(QLatin1String("***")) && text.endsWith(QLatin1String("***"));
        if (!text.isEmpty() && text != QLatin1String("ok") && !heading)
            findings << text;
    }
    return findings;
}

DatabaseCheck::DatabaseCheck(QString path, QString password, QTextStream& out)
    : m_path(std::move(path)), m_password(std::move(password)), m_out(out)
{}

// Opening errors leave as a ToolError; problems found inside the file are returned instead, so
// that one run can report several of them.
QStringList DatabaseCheck::run()
{
    auto connection = openDatabaseFile(m_path, m_password, true);
    interruptOnSignal(*connection);
    // openDatabaseFile() was told to check the version, so a file that gets here has the required
    // one.
    m_out << "Версия БД: " << RequiredDbVersion << Qt::endl;
    // The check reads every page once; a larger cache spares decrypting them again.
    connection->exec(QStringLiteral("PRAGMA cache_size = -131072"));
    QStringList problems;

    // The engine's integrity check. Its messages come as rows of several lines each; a damaged
    // page can end the check with an error after them.
    Lines damage(m_out, QStringLiteral("Целостность нарушена: "));
    // Kept apart from the damage count, since the check can both report findings and then fail.
    // Either one alone rules out the "в порядке" line.
    std::optional<QString> unfinished;
    try {
        Statement integrity(*connection, QStringLiteral("PRAGMA integrity_check"));
        while (integrity.next()) {
            const QStringList findings = integrityFindings(integrity.text(0));
            for (const QString& finding : findings)
                damage.add(finding);
        }
    } catch (const DatabaseError& error) {
        // Described now, while the connection that failed is still the current one; it may be
        // replaced below.
        unfinished = failureText(*connection, error);
        // A plain engine error here is the check stopping on what it could not read.
        if ((lastResultCode(*connection) & 0xff) == SQLITE_ERROR)
            unfinished = QStringLiteral("проверка остановилась с ошибкой базы данных (%1)").arg(*unfinished);
    }
    damage.finish();
    if (damage.count() == 0 && !unfinished)
        m_out << "Целостность: в порядке" << Qt::endl;
    if (unfinished)
        m_out << "Проверка целостности не завершена: " << *unfinished << Qt::endl;
    // Findings made before an error still count, so a damaged file can add two problems: this one
    // and the unfinished check.
    if (damage.count() > 0)
        problems << QStringLiteral("Файл базы данных повреждён: %1 (сообщений проверки целостности: %2)")
                        .arg(damage.first())
                        .arg(damage.count());
    if (unfinished) {
        problems << QStringLiteral("Проверка целостности не завершена: %1").arg(*unfinished);
        // After such an error the connection may refuse every read: the other checks start afresh.
        try {
            // The version was confirmed at the first opening, so it is not read again from a file
            // now known to be troubled. The new connection needs its own signal handling.
            connection = openDatabaseFile(m_path, m_password, false);
            interruptOnSignal(*connection);
        } catch (const ToolError& error) {
            // An interruption must end the command with its own exit status and not be listed as a
            // defect of the file.
            if (error.exitCode() == ToolError::Interrupted)
                throw;
            m_out << "Остальные проверки невозможны: " << error.message() << Qt::endl;
            problems << QStringLiteral("Остальные проверки невозможны: %1").arg(error.message());
            // What was found up to here is still returned, so the integrity problem is not lost.
            return problems;
        }
    }

    // References to rows that do not exist.
    Lines links(m_out, QStringLiteral("Ссылка на несуществующую строку: "));
    std::optional<QString> linksFailed;
    try {
        // Columns 0 to 2 of each row are the table holding the reference, its rowid and the table
        // referred to.
        Statement foreignKeys(*connection, QStringLiteral("PRAGMA foreign_key_check"));
        while (foreignKeys.next())
            links.add(QStringLiteral("%1, строка %2 → %3")
                          .arg(foreignKeys.text(0), foreignKeys.text(1), foreignKeys.text(2)));
    } catch (const DatabaseError& error) {
        linksFailed = failureText(*connection, error);
    }
    // Links found before a failure are kept, so both a count and a failure can be reported below.
    links.finish();
    if (links.count() == 0 && !linksFailed)
        m_out << "Ссылки: в порядке" << Qt::endl;
    if (linksFailed) {
        m_out << "Ссылки не проверены: " << *linksFailed << Qt::endl;
        problems << QStringLiteral("Ссылки не проверены: %1").arg(*linksFailed);
    }
    if (links.count() > 0)
        problems << QStringLiteral("Ссылки на несуществующие строки: %1 (первая: %2)")
                        .arg(links.count())
                        .arg(links.first());

    // The storage rules of the schema's declared types, one pass over each table.
    Lines broken(m_out, QStringLiteral("Нарушено правило: "));
    QStringList uncheckedTables;
    QStringList tables;
    try {
        // An underscore is a wildcard in LIKE, so it is escaped; without that, a name such as
        // "sqliteXdata" would be left out along with the engine's own sqlite_ tables.
        Statement list(*connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                   "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        while (list.next())
            tables << list.text(0);
    } catch (const DatabaseError& error) {
        // Names read before the error stay in the list and are checked; the entry here prevents
        // the "в порядке" line.
        uncheckedTables
            << QStringLiteral("список таблиц не прочитан — %1").arg(failureText(*connection, error));
    }
    for (const QString& table : std::as_const(tables)) {
        try {
            // Read inside the try, so a table whose columns cannot be listed is reported and the
            // loop goes on with the next one.
            const std::vector<Rule> rules = rulesOf(*connection, table);
            // Without rules the WHERE clause would be empty and the statement invalid.
            if (rules.empty())
                continue;
            // The result has the rowid in column 0 and then a pair for each rule: its condition
            // and the value to show. The reading loop below depends on this order.
            QStringList columns{QStringLiteral("rowid")};
            QStringList conditions;
            for (const Rule& rule : rules) {
                columns << rule.broken() << rule.shown();
                conditions << rule.broken();
            }
            // The three texts are substituted in a single arg() call, so a percent sign in a
            // column name is not taken for a placeholder.
            Statement rows(*connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                            .arg(columns.join(QLatin1String(", ")), quoted(table),
                                                 conditions.join(QLatin1String(" OR "))));
            while (rows.next()) {
                // The row matched at least one condition, and each one is looked at again to find
                // which. A row that breaks two rules gives two lines.
                for (size_t i = 0; i < rules.size(); ++i) {
                    // Rule 0 has its condition in column 1 and its value in column 2, rule 1 in
                    // columns 3 and 4.
                    const int column = 1 + 2 * int(i);
                    if (rows.int64(column) != 0)
                        broken.add(QStringLiteral("%1, строка %2: %3")
                                       .arg(table, rows.text(0), rules[i].describe(rows.text(column + 1))));
                }
            }
        } catch (const DatabaseError& error) {
            uncheckedTables << QStringLiteral("таблица %1 — %2").arg(table, failureText(*connection, error));
        }
    }
    broken.finish();
    // An unread table counts against the result even when no broken rule was seen.
    if (broken.count() == 0 && uncheckedTables.isEmpty())
        m_out << "Правила хранения данных: в порядке" << Qt::endl;
    if (!uncheckedTables.isEmpty()) {
        const QString text = uncheckedTables.join(QLatin1String("; "));
        m_out << "Правила хранения данных не проверены: " << text << Qt::endl;
        problems << QStringLiteral("Правила хранения данных не проверены: %1").arg(text);
    }
    if (broken.count() > 0)
        problems << QStringLiteral("Нарушены правила хранения данных: %1 (первое: %2)")
                        .arg(broken.count())
                        .arg(broken.first());

    // Row counts.
    QStringList uncounted;
    // Each table is counted in its own try, so one that cannot be read does not hide the counts of
    // the rest. The names are fixed here, which is why they go into the SQL unquoted.
    for (const char* table : {"Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj", "DBInfo"}) {
        try {
            const QVariant count =
                connection->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
            m_out << table << ": " << count.toLongLong() << Qt::endl;
        } catch (const DatabaseError& error) {
            const QString reason = failureText(*connection, error);
            m_out << table << ": строки не подсчитаны: " << reason << Qt::endl;
            uncounted << QStringLiteral("таблица %1 — %2").arg(QLatin1String(table), reason);
        }
    }
    if (!uncounted.isEmpty())
        problems << QStringLiteral("Строки не подсчитаны: %1").arg(uncounted.join(QLatin1String("; ")));
    return problems;
}

} // namespace arenda
