#include "base/CsvText.h"

#include <QRegularExpression>

namespace arenda::csv {

namespace {

// A text a spreadsheet reads as it is: digits with an optional sign, group blanks and decimals,
// or a telephone number (digits, blanks, parentheses and dashes, perhaps after a "+").
bool isPlainNumberOrTelephone(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?[0-9][0-9 \\x{00A0}\\x{202F}]*([.,][0-9]+)?$"));
    static const QRegularExpression telephone(QStringLiteral("^\\+?[0-9 ()\\-]*[0-9][0-9 ()\\-]*$"));
    return number.match(text).hasMatch() || telephone.match(text).hasMatch();
}

} // namespace

QString field(const QString& text)
{
    bool quote = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString spreadsheetText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool formula =
        first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t') ||
        first == QLatin1Char('\r') ||
        ((first == QLatin1Char('+') || first == QLatin1Char('-')) && !isPlainNumberOrTelephone(text));
    return formula ? QLatin1Char('\'') + text : text;
}

} // namespace arenda::csv
