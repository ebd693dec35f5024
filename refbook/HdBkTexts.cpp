/*
 * Expands message templates in one left-to-right pass, copying ordinary characters and inserting
 * arguments where a placeholder is recognised.
 */
#include "refbook/HdBkTexts.h"

namespace frm_HdBk {

QString formatText(const QString& format, const QStringList& arguments)
{
    QString out;
    out.reserve(format.size());
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Digits count as an argument number only when a colon follows them; otherwise the scan
        // returns to the character after the percent sign.
        qsizetype j = i + 1;
        int index = -1;
        while (j < format.size() && format.at(j).isDigit())
            ++j;
        if (j > i + 1 && j < format.size() && format.at(j) == QLatin1Char(':')) {
            index = format.mid(i + 1, j - i - 1).toInt();
            ++j;
        } else {
            j = i + 1;
        }
        if (j < format.size() && format.at(j) == QLatin1Char('s')) {
            // An explicit number also resets the running position: with arguments a, b, c, "%1:s
            // %s" gives "b c".
            if (index >= 0)
                next = index;
            if (next < arguments.size())
                out += arguments.at(next);
            ++next;
            i = j;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace frm_HdBk
