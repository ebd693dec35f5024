#include "dataset/sqlite/SqliteStorageCheck.h"

#include "dataset/SqlDialect.h"
#include "dataset/sqlite/SqliteConnection.h"
#include "dataset/sqlite/SqliteStatement.h"

#include <vector>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

namespace {

// What is wrong with the bytes of a text: the SQL function the check adds to its connection
// gives 0 for a sound text (and for any other value), else one of these.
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

    // The condition that holds for a value that breaks the rule.
    QString broken(const SqlDialect& d) const
    {
        const QString c = d.quoted(column);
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
    QString shown(const SqlDialect& d) const
    {
        const QString c = d.quoted(column);
        if (kind == Text)
            return QStringLiteral("length(%1)").arg(c);
        if (kind == TextBytes)
            return QStringLiteral("%1(%2)").arg(QLatin1String(TextFaultFunction), c);
        return QStringLiteral("substr(quote(%1), 1, 40)").arg(c);
    }
    StorageFault fault(const QString& table, const QString& row, const QString& value) const
    {
        StorageFault f;
        f.table = table;
        f.row = row;
        f.column = column;
        switch (kind) {
        case Money:
            f.kind = StorageFault::MoneyNotWhole;
            break;
        case MoneyRange:
            f.kind = StorageFault::MoneyOutOfRange;
            break;
        case Text:
            f.kind = StorageFault::TextTooLong;
            f.limit = length;
            break;
        case TextBytes:
            f.kind = value.toInt() == TextHasNul ? StorageFault::TextHasNul : StorageFault::TextNotUtf8;
            return f;
        case Date:
            f.kind = StorageFault::DateNotStored;
            break;
        case DateRange:
            f.kind = StorageFault::DateOutOfRange;
            break;
        case Required:
            f.kind = StorageFault::Missing;
            return f;
        }
        f.value = value;
        return f;
    }
};

std::vector<Rule> rulesOf(SqliteConnection& connection, const QString& table, const QStringList& required)
{
    std::vector<Rule> rules;
    SqliteStatement columns(connection,
                            QStringLiteral("PRAGMA table_info(%1)").arg(connection.dialect().quoted(table)));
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
        if (required.contains(name))
            rules.push_back({name, Rule::Required});
    }
    return rules;
}

} // namespace

SqliteStorageCheck::SqliteStorageCheck(SqliteConnection& connection) : m_connection(connection)
{
    sqlite3_create_function_v2(connection.handle(), TextFaultFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &textFault, nullptr, nullptr, nullptr);
}

void SqliteStorageCheck::integrity(bool quick, const Found& found)
{
    // The full check reads every page once; a larger cache spares decrypting them again.
    if (!quick)
        m_connection.exec(QStringLiteral("PRAGMA cache_size = -131072"));
    // The messages come as rows of several lines each; a damaged page can end the check with
    // an error after them.
    SqliteStatement check(m_connection, quick ? QStringLiteral("PRAGMA quick_check")
                                              : QStringLiteral("PRAGMA integrity_check"));
    while (check.next()) {
        for (const QString& line : check.text(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString text = QString(line).replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed();
            // "*** in database main ***" heads the messages of a database.
            const bool heading = text.startsWith(QLatin1String("***")) && text.endsWith(QLatin1String("***"));
            if (!text.isEmpty() && text != QLatin1String("ok") && !heading)
                found(text);
        }
    }
}

void SqliteStorageCheck::references(const FoundReference& found)
{
    SqliteStatement check(m_connection, QStringLiteral("PRAGMA foreign_key_check"));
    while (check.next())
        found(check.text(0), check.text(1), check.text(2));
}

QStringList SqliteStorageCheck::tables()
{
    return m_connection.dialect().tableNames(m_connection);
}

void SqliteStorageCheck::storageRules(const QString& table, const QStringList& required,
                                      const FoundFault& found)
{
    const std::vector<Rule> rules = rulesOf(m_connection, table, required);
    if (rules.empty())
        return;
    const SqlDialect& d = m_connection.dialect();
    QStringList columns{QStringLiteral("rowid")};
    QStringList conditions;
    for (const Rule& rule : rules) {
        columns << rule.broken(d) << rule.shown(d);
        conditions << rule.broken(d);
    }
    SqliteStatement rows(m_connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                           .arg(columns.join(QLatin1String(", ")), d.quoted(table),
                                                conditions.join(QLatin1String(" OR "))));
    while (rows.next()) {
        for (size_t i = 0; i < rules.size(); ++i) {
            const int column = 1 + 2 * int(i);
            if (rows.int64(column) != 0)
                found(rules[i].fault(table, rows.text(0), rows.text(column + 1)));
        }
    }
}

} // namespace arenda
