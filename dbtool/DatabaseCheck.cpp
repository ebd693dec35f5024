#include "dbtool/DatabaseCheck.h"

#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/EngineReasons.h"
#include "dbtool/ToolError.h"

#include <optional>
#include <vector>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The engine's reason for the statement that just failed on the connection.
QString failureText(const Connection& connection, const DatabaseError& error)
{
    const int code = lastResultCode(connection);
    const QString engineText = oneLine(lastEngineText(connection));
    if (code == 0)
        return oneLine(error.message());
    if (isInterruption(code)) // a signal ends the whole check
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
    return engineFailure(code, engineText.isEmpty() ? oneLine(error.message()) : engineText);
}

// Lines of one kind: the first MaxLines are printed, the rest counted.
class Lines
{
public:
    Lines(QTextStream& out, QString prefix) : m_out(out), m_prefix(std::move(prefix)) {}

    void add(const QString& text)
    {
        if (m_count == 0)
            m_first = text;
        if (m_count < DatabaseCheck::MaxLines)
            m_out << m_prefix << text << Qt::endl;
        ++m_count;
    }
    void finish()
    {
        if (m_count > DatabaseCheck::MaxLines)
            m_out << m_prefix << "… и ещё " << m_count - DatabaseCheck::MaxLines << Qt::endl;
    }
    qint64 count() const { return m_count; }
    const QString& first() const { return m_first; }

private:
    QTextStream& m_out;
    QString m_prefix;
    qint64 m_count = 0;
    QString m_first;
};

QString moneyOutOfRange(const QString& column, const QString& value)
{
    return QStringLiteral("%1 — сумма вне пределов, которые хранит программа (±922 337 203 685 477,5807): %2")
        .arg(column, value);
}

QString dateOutOfRange(const QString& column, const QString& value)
{
    return QStringLiteral("%1 — дата вне 0001–9999 годов (%2)").arg(column, value);
}

// What is wrong with the bytes of a text of the file: the SQL function the check adds to its
// connection gives 0 for a sound text (and for any other value), else one of these.
constexpr const char* TextFaultFunction = "arenda_text_fault";
constexpr int TextHasNul = 1;
constexpr int TextNotUtf8 = 2;

void textFault(sqlite3_context* context, int, sqlite3_value** values)
{
    int fault = 0;
    if (sqlite3_value_type(values[0]) == SQLITE_TEXT) {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(values[0]));
        const QByteArrayView text(bytes, bytes ? sqlite3_value_bytes(values[0]) : 0);
        if (text.contains('\0'))
            fault = TextHasNul;
        else if (!QUtf8StringView(text.data(), text.size()).isValidUtf8())
            fault = TextNotUtf8;
    }
    sqlite3_result_int(context, fault);
}

void addTextFaultFunction(Connection& connection)
{
    sqlite3_create_function_v2(connection.handle(), TextFaultFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &textFault, nullptr, nullptr, nullptr);
}

// A storage rule of one column, from its declared type.
struct Rule
{
    enum Kind
    {
        Money,
        MoneyRange,
        Text,
        TextBytes,
        Date,
        DateRange,
        Required
    };
    QString column;
    Kind kind;
    int length = 0; // Text

    QString broken() const
    {
        const QString c = quoted(column);
        switch (kind) {
        case Money:
            return QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(c);
        case MoneyRange: // the one 64-bit count beyond the range: the least
            return QStringLiteral("(typeof(%1) = 'integer' AND %1 < -9223372036854775807)").arg(c);
        case Text:
            return QStringLiteral("length(%1) > %2").arg(c).arg(length);
        case TextBytes:
            return QStringLiteral("%1(%2) != 0").arg(QLatin1String(TextFaultFunction), c);
        case Date:
            return QStringLiteral("(%1 IS NOT NULL AND datetime(%1) IS NOT %1)").arg(c);
        case DateRange: // in the stored form, but of the year 0
            return QStringLiteral("(datetime(%1) IS %1 AND substr(%1, 1, 4) = '0000')").arg(c);
        case Required:
            return QStringLiteral("%1 IS NULL").arg(c);
        }
        return QString();
    }
    // What is shown of the value: its length for a text, which may hold personal data.
    QString shown() const
    {
        const QString c = quoted(column);
        if (kind == Text)
            return QStringLiteral("length(%1)").arg(c);
        if (kind == TextBytes)
            return QStringLiteral("%1(%2)").arg(QLatin1String(TextFaultFunction), c);
        return QStringLiteral("substr(quote(%1), 1, 40)").arg(c);
    }
    QString describe(const QString& value) const
    {
        switch (kind) {
        case Money:
            return QStringLiteral("%1 — сумма хранится не целым числом десятитысячных (%2)")
                .arg(column, value);
        case MoneyRange:
            return moneyOutOfRange(column, value);
        case Text:
            return QStringLiteral("%1 — текст длиннее %2 символов (%3)").arg(column).arg(length).arg(value);
        case TextBytes:
            return value.toInt() == TextHasNul
                       ? QStringLiteral("%1 — в тексте символ NUL").arg(column)
                       : QStringLiteral("%1 — текст не в кодировке UTF-8").arg(column);
        case Date:
            return QStringLiteral("%1 — дата не в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС (%2)").arg(column, value);
        case DateRange:
            return dateOutOfRange(column, value);
        case Required:
            return QStringLiteral("%1 — позиция без договора").arg(column);
        }
        return QString();
    }
};

std::vector<Rule> rulesOf(Connection& connection, const QString& table)
{
    std::vector<Rule> rules;
    Statement columns(connection, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (columns.next()) {
        const QString name = columns.text(1);
        const QString type = columns.text(2).trimmed().toUpper();
        if (type == QLatin1String("MONEY")) {
            rules.push_back({name, Rule::Money});
        } else if (type == QLatin1String("DATETIME")) {
            rules.push_back({name, Rule::Date});
        } else if (type.startsWith(QLatin1String("VARCHAR(")) && type.endsWith(QLatin1Char(')'))) {
            bool ok = false;
            const int length = type.mid(8, type.size() - 9).trimmed().toInt(&ok);
            if (ok && length > 0)
                rules.push_back({name, Rule::Text, length});
            rules.push_back({name, Rule::TextBytes});
        }
        if (type == QLatin1String("MONEY"))
            rules.push_back({name, Rule::MoneyRange});
        if (type == QLatin1String("DATETIME"))
            rules.push_back({name, Rule::DateRange});
        if (table == QLatin1String("ArgObj") && name == QLatin1String("Agr"))
            rules.push_back({name, Rule::Required});
    }
    return rules;
}

} // namespace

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

QStringList DatabaseCheck::run()
{
    auto connection = openDatabaseFile(m_path, m_password, true);
    interruptOnSignal(*connection);
    m_out << "Версия БД: " << RequiredDbVersion << Qt::endl;
    // The check reads every page once; a larger cache spares decrypting them again.
    connection->exec(QStringLiteral("PRAGMA cache_size = -131072"));
    QStringList problems;

    // The engine's integrity check. Its messages come as rows of several lines each; a damaged
    // page can end the check with an error after them.
    Lines damage(m_out, QStringLiteral("Целостность нарушена: "));
    std::optional<QString> unfinished;
    try {
        Statement integrity(*connection, QStringLiteral("PRAGMA integrity_check"));
        while (integrity.next()) {
            const QStringList findings = integrityFindings(integrity.text(0));
            for (const QString& finding : findings)
                damage.add(finding);
        }
    } catch (const DatabaseError& error) {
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
    if (damage.count() > 0)
        problems << QStringLiteral("Файл базы данных повреждён: %1 (сообщений проверки целостности: %2)")
                        .arg(damage.first())
                        .arg(damage.count());
    if (unfinished) {
        problems << QStringLiteral("Проверка целостности не завершена: %1").arg(*unfinished);
        // After such an error the connection may refuse every read: the other checks start afresh.
        try {
            connection = openDatabaseFile(m_path, m_password, false);
            interruptOnSignal(*connection);
        } catch (const ToolError& error) {
            if (error.exitCode() == ToolError::Interrupted)
                throw;
            m_out << "Остальные проверки невозможны: " << error.message() << Qt::endl;
            problems << QStringLiteral("Остальные проверки невозможны: %1").arg(error.message());
            return problems;
        }
    }

    // References to rows that do not exist.
    Lines links(m_out, QStringLiteral("Ссылка на несуществующую строку: "));
    std::optional<QString> linksFailed;
    try {
        Statement foreignKeys(*connection, QStringLiteral("PRAGMA foreign_key_check"));
        while (foreignKeys.next())
            links.add(QStringLiteral("%1, строка %2 → %3")
                          .arg(foreignKeys.text(0), foreignKeys.text(1), foreignKeys.text(2)));
    } catch (const DatabaseError& error) {
        linksFailed = failureText(*connection, error);
    }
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
        Statement list(*connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                   "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        while (list.next())
            tables << list.text(0);
    } catch (const DatabaseError& error) {
        uncheckedTables
            << QStringLiteral("список таблиц не прочитан — %1").arg(failureText(*connection, error));
    }
    addTextFaultFunction(*connection);
    for (const QString& table : std::as_const(tables)) {
        try {
            const std::vector<Rule> rules = rulesOf(*connection, table);
            if (rules.empty())
                continue;
            QStringList columns{QStringLiteral("rowid")};
            QStringList conditions;
            for (const Rule& rule : rules) {
                columns << rule.broken() << rule.shown();
                conditions << rule.broken();
            }
            Statement rows(*connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                            .arg(columns.join(QLatin1String(", ")), quoted(table),
                                                 conditions.join(QLatin1String(" OR "))));
            while (rows.next()) {
                for (size_t i = 0; i < rules.size(); ++i) {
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

std::optional<QString> DatabaseCheck::checkServerValues(SqlConnection& connection, QTextStream& out)
{
    const SqlDialect& d = connection.dialect();
    const QString limit = QStringLiteral("922337203685477.5807");
    Lines broken(out, QStringLiteral("Нарушено правило: "));
    QStringList unchecked;
    for (const QString& table : schemaTables()) {
        const QString key = DatabaseCopy::keyOf(table);
        if (key.isEmpty())
            continue;
        try {
            // The columns of money and of dates, by the types the server gives them.
            QStringList money;
            QStringList dates;
            {
                const std::unique_ptr<SqlStatement> columns =
                    connection.prepare(QStringLiteral("SELECT * FROM %1 WHERE false").arg(d.quoted(table)));
                for (int c = 0; c < columns->columnCount(); ++c) {
                    const QString type = columns->columnDeclType(c);
                    if (type.startsWith(QLatin1String("NUMERIC")))
                        money << columns->columnName(c);
                    else if (type.startsWith(QLatin1String("TIMESTAMP")) || type == QLatin1String("DATE"))
                        dates << columns->columnName(c);
                }
            }
            QStringList selected{d.quoted(key)};
            QStringList conditions;
            for (const QString& column : std::as_const(money)) {
                // NaN is greater than any number there; so is Infinity.
                const QString c = d.quoted(column);
                conditions << QStringLiteral("(%1 < -%2 OR %1 > %2)").arg(c, limit);
                selected << conditions.last() << QStringLiteral("left(%1::text, 40)").arg(c);
            }
            for (const QString& column : std::as_const(dates)) {
                const QString c = d.quoted(column);
                conditions << QStringLiteral("(NOT isfinite(%1) OR %1 < '0001-01-01' OR %1 >= '10000-01-01')")
                                  .arg(c);
                selected << conditions.last() << QStringLiteral("%1::text").arg(c);
            }
            if (conditions.isEmpty())
                continue;
            const std::unique_ptr<SqlStatement> rows =
                connection.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                       .arg(selected.join(QLatin1String(", ")), d.quoted(table),
                                            conditions.join(QLatin1String(" OR ")), d.quoted(key)));
            while (rows->next()) {
                for (int i = 0; i < conditions.size(); ++i) {
                    const int column = 1 + 2 * i;
                    if (rows->int64(column) == 0)
                        continue;
                    const bool isMoney = i < money.size();
                    const QString name = isMoney ? money[i] : dates[i - money.size()];
                    const QString value = rows->text(column + 1);
                    broken.add(
                        QStringLiteral("%1, строка %2: %3")
                            .arg(table, rows->text(0),
                                 isMoney ? moneyOutOfRange(name, value) : dateOutOfRange(name, value)));
                }
            }
        } catch (const DatabaseError& error) {
            unchecked << QStringLiteral("таблица %1 — %2").arg(table, oneLine(error.message()));
        }
    }
    broken.finish();
    if (!unchecked.isEmpty()) {
        const QString text = unchecked.join(QLatin1String("; "));
        out << "Правила хранения данных не проверены: " << text << Qt::endl;
        return QStringLiteral("Правила хранения данных не проверены: %1").arg(text);
    }
    if (broken.count() > 0)
        return QStringLiteral("Нарушены правила хранения данных: %1 (первое: %2)")
            .arg(broken.count())
            .arg(broken.first());
    out << "Правила хранения данных: в порядке" << Qt::endl;
    return std::nullopt;
}

} // namespace arenda
