#include "data/SpreadsheetText.h"

#include <QRegularExpression>

namespace arenda::SpreadsheetText {

namespace {

bool isPlainNumberOrTelephone(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?[0-9][0-9 \\x{00A0}\\x{202F}]*([.,][0-9]+)?$"));
    static const QRegularExpression telephone(QStringLiteral("^\\+?[0-9 ()\\-]*[0-9][0-9 ()\\-]*$"));
    return number.match(text).hasMatch() || telephone.match(text).hasMatch();
}

} // namespace

bool readsAsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t') ||
           first == QLatin1Char('\r') ||
           ((first == QLatin1Char('+') || first == QLatin1Char('-')) && !isPlainNumberOrTelephone(text));
}

QString safeText(const QString& text)
{
    return readsAsFormula(text) ? QLatin1Char('\'') + text : text;
}

} // namespace arenda::SpreadsheetText
