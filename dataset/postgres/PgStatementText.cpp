#include "dataset/postgres/PgStatementText.h"

namespace arenda {

namespace {

bool startsWord(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool inWord(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The end of the dollar-quoted string that starts at i ("$tag$…$tag$"), or i when none does.
qsizetype skipDollarQuoted(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    qsizetype j = i + 1;
    if (j < n && startsWord(sql[j]))
        while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
            ++j;
    if (j >= n || sql[j] != u'$')
        return i;
    const QString tag = sql.mid(i, j - i + 1);
    const qsizetype end = sql.indexOf(tag, j + 1);
    return end < 0 ? n : end + tag.size();
}

// The end of the '…' literal whose opening quote is at i; backslashes escape when escapes is
// set (E'…').
qsizetype skipString(const QString& sql, qsizetype i, bool escapes)
{
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (escapes && sql[j] == u'\\') {
            ++j;
            continue;
        }
        if (sql[j] != u'\'')
            continue;
        if (j + 1 < n && sql[j + 1] == u'\'') {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

qsizetype skipQuotedName(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (sql[j] != u'"')
            continue;
        if (j + 1 < n && sql[j + 1] == u'"') {
            ++j;
            continue;
        }
        return j + 1;
    }
    return n;
}

// The end of the block comment at i; block comments nest.
qsizetype skipBlockComment(const QString& sql, qsizetype i)
{
    const qsizetype n = sql.size();
    int depth = 0;
    for (qsizetype j = i; j < n; ++j) {
        if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
            ++depth;
            ++j;
        } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
            ++j;
            if (--depth == 0)
                return j + 1;
        }
    }
    return n;
}

} // namespace

PgStatementText PgStatementText::translate(const QString& sql, const QHash<QString, QString>& names)
{
    PgStatementText out;
    QString& text = out.sql;
    text.reserve(sql.size() + 32);
    const qsizetype n = sql.size();
    bool afterCast = false; // the next word is a type name
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        qsizetype end = i;
        if (c == u'-' && next == u'-') {
            end = sql.indexOf(u'\n', i);
            end = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            end = skipBlockComment(sql, i);
        } else if (c == u'\'') {
            end = skipString(sql, i, false);
        } else if (c == u'"') {
            end = skipQuotedName(sql, i);
        } else if (c == u'$' && !next.isDigit()) {
            end = skipDollarQuoted(sql, i);
        }
        if (end != i) {
            text += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u':' && next == u':') {
            text += QLatin1String("::");
            i += 2;
            afterCast = true;
            continue;
        }
        if (c == u':' && startsWord(next)) {
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype number = -1;
            for (qsizetype k = 0; k < out.parameterNames.size() && number < 0; ++k)
                if (out.parameterNames[k].compare(name, Qt::CaseInsensitive) == 0)
                    number = k + 1;
            if (number < 0) {
                out.parameterNames << name;
                number = out.parameterNames.size();
            }
            text += QLatin1Char('$') + QString::number(number);
            i = j;
            continue;
        }
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'.' || sql[j] == u'_'))
                ++j;
            text += QStringView(sql).mid(i, j - i);
            i = j;
            continue;
        }
        if (startsWord(c)) {
            qsizetype j = i;
            while (j < n && inWord(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            if ((word == u"E" || word == u"e") && j < n && sql[j] == u'\'') {
                // An escape string: E'…\'…'
                const qsizetype stringEnd = skipString(sql, j, true);
                text += QStringView(sql).mid(i, stringEnd - i);
                i = stringEnd;
                continue;
            }
            const auto known = afterCast ? names.constEnd() : names.constFind(word.toString().toLower());
            if (known != names.constEnd())
                text += QLatin1Char('"') + *known + QLatin1Char('"');
            else
                text += word;
            afterCast = false;
            i = j;
            continue;
        }
        if (!c.isSpace())
            afterCast = false;
        text += c;
        ++i;
    }
    return out;
}

} // namespace arenda
