#include "dataset/SqlDialect.h"

namespace arenda {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The end of the quoted name, string or comment that starts at i, or i when none does.
qsizetype skipQuotedOrComment(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    // Past the end a null character stands in, so a lone dash or slash at the end of the text
    // opens no comment.
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == u'-' && next == u'-') {
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? n : end + 1;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? n : end + 2;
    }
    QChar close;
    if (c == u'\'' || c == u'"' || c == u'`')
        close = c;
    else if (c == u'[')
        close = u']';
    else
        return i;
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != close)
            continue;
        // Only the three quote characters can be doubled; a "]" closes at once. For 'it''s'
        // starting at 0, the pair at 3 and 4 is passed over and the quote at 6 closes, giving 7.
        if (close != u']' && j + 1 < n && sql[j + 1] == close) {
            ++j; // a doubled quote stands for itself
            continue;
        }
        return j + 1;
    }
    // An unclosed quote takes the rest of the text. The result is still greater than i, so the
    // callers' loops move on.
    return n;
}

} // namespace

QString SqlDialect::quoted(const QString& name) const
{
    // The copy is needed because replace() works in place. A name a"b comes out as "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString SqlDialect::parameter(int n) const
{
    return QStringLiteral(":v%1").arg(n);
}

QString SqlDialect::insertRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const
{
    Q_UNUSED(keyColumn);
    // With no columns there is nothing to list between the parentheses, so the row is made of
    // defaults alone.
    if (columns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    QStringList names;
    QStringList values;
    for (const QString& column : columns) {
        names << quoted(column);
        // The size is read before the value is added, so the first column gets 1 and the
        // placeholders keep step with the names.
        values << parameter(int(values.size()) + 1);
    }
    // One arg() call with several texts fills the places in a single pass, so a "%2" inside a
    // table or column name is left alone.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table), names.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
}

QString SqlDialect::updateRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const
{
    QStringList sets;
    for (const QString& column : columns)
        sets << quoted(column) + QStringLiteral(" = ") + parameter(int(sets.size()) + 1);
    // Needs at least one column, since SET cannot be empty. The key comes after the columns: with
    // two of them it is parameter 3.
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
        .arg(quoted(table), sets.join(QLatin1String(", ")), quoted(keyColumn),
             parameter(int(columns.size()) + 1));
}

QString SqlDialect::deleteRow(const QString& table, const QString& keyColumn) const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(quoted(table), quoted(keyColumn), parameter(1));
}

QString SqlDialect::selectRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const
{
    QStringList names;
    for (const QString& column : columns)
        names << quoted(column);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
        .arg(names.join(QLatin1String(", ")), quoted(table), quoted(keyColumn), parameter(1));
}

bool SqlDialect::hasTable(SqlConnection& connection, const QString& table) const
{
    return tableNames(connection).contains(table);
}

void SqlDialect::setKeysPast(SqlConnection& connection, const QString& table, const QString& keyColumn) const
{
    Q_UNUSED(connection);
    Q_UNUSED(table);
    Q_UNUSED(keyColumn);
}

bool SqlDialect::deletes(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
}

// Walks the text word by word, with tableNext telling that a table name is awaited. "SELECT * FROM
// main.rooms r JOIN (SELECT id FROM Rooms) x" gives just "rooms": the qualifier is dropped, the
// alias ignored, and the second name differs only in case.
QStringList SqlDialect::tablesRead(const QString& select)
{
    QStringList tables;
    bool tableNext = false;
    const qsizetype n = select.size();
    for (qsizetype i = 0; i < n;) {
        if (const qsizetype after = skipQuotedOrComment(select, i); after != i) {
            if (tableNext && (select[i] == u'"' || select[i] == u'`' || select[i] == u'[')) {
                const QString name = select.mid(i + 1, after - i - 2);
                if (!tables.contains(name, Qt::CaseInsensitive))
                    tables << name;
                tableNext = false;
            }
            // A comment between FROM and the name leaves tableNext set, so the name after it is
            // still found.
            i = after;
            continue;
        }
        if (!isWordChar(select[i])) {
            // An opening parenthesis keeps the wait going, so that FROM (a JOIN b) still yields a;
            // other punctuation ends it.
            if (!select[i].isSpace() && select[i] != u'(')
                tableNext = false;
            ++i;
            continue;
        }
        const qsizetype start = i;
        // Dots belong to the word here, so a qualified name arrives whole and its last section is
        // the table.
        while (i < n && (isWordChar(select[i]) || select[i] == u'.'))
            ++i;
        const QString word = select.mid(start, i - start);
        if (tableNext && word.compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0) {
            tableNext = false; // a statement of its own: its tables follow its FROM
        } else if (tableNext) {
            const QString name = word.section(QLatin1Char('.'), -1);
            if (!tables.contains(name, Qt::CaseInsensitive))
                tables << name;
            tableNext = false;
        } else {
            tableNext = word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 ||
                        word.compare(QLatin1String("JOIN"), Qt::CaseInsensitive) == 0;
        }
    }
    return tables;
}

QString SqlDialect::withoutFinalOrder(const QString& select) const
{
    qsizetype orderAt = -1;
    bool limited = false;
    // Parentheses opened so far. An ORDER BY inside a subquery or a window belongs to that part
    // and must stay.
    int depth = 0;
    const qsizetype n = select.size();
    for (qsizetype i = 0; i < n;) {
        if (const qsizetype after = skipQuotedOrComment(select, i); after != i) {
            i = after;
            continue;
        }
        const QChar c = select[i];
        if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
            ++i;
            continue;
        }
        if (!isWordChar(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isWordChar(select[i]))
            ++i;
        if (depth != 0)
            continue;
        const QStringView word = QStringView(select).mid(start, i - start);
        if (word.compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0) {
            // Looks ahead without moving i, to tell ORDER BY from a lone word "order".
            qsizetype next = i;
            while (next < n && select[next].isSpace())
                ++next;
            qsizetype end = next;
            while (end < n && isWordChar(select[end]))
                ++end;
            if (QStringView(select).mid(next, end - next).compare(QLatin1String("BY"), Qt::CaseInsensitive) ==
                0) {
                // A later ORDER BY at the top level replaces an earlier one, so a limit seen
                // between them no longer counts.
                orderAt = start;
                limited = false;
            }
        } else if (orderAt >= 0 && (word.compare(QLatin1String("LIMIT"), Qt::CaseInsensitive) == 0 ||
                                    word.compare(QLatin1String("OFFSET"), Qt::CaseInsensitive) == 0 ||
                                    word.compare(QLatin1String("FETCH"), Qt::CaseInsensitive) == 0)) {
            limited = true;
        }
    }
    if (orderAt < 0 || limited)
        return select;
    // Cuts everything from ORDER on: "SELECT a FROM t ORDER BY a" becomes "SELECT a FROM t", while
    // the same text with LIMIT 5 at its end has already been returned whole.
    return select.left(orderAt).trimmed();
}

} // namespace arenda
