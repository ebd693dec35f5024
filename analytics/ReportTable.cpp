#include "analytics/ReportTable.h"

#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/ProgramLocale.h"

namespace arenda {

QString ReportTable::text(const QVariant& value, Kind kind)
{
    if (value.isNull())
        return QString();
    const QLocale locale = programLocale();
    switch (kind) {
    case Kind::Text:
        return value.toString();
    case Kind::Integer:
        return locale.toString(value.toLongLong());
    case Kind::Money:
        return value.value<Money>().format(locale);
    case Kind::Days:
    case Kind::Percent:
        return locale.toString(value.toDouble(), 'f', 1);
    case Kind::Date:
        return formatDate(value.toDateTime(), locale);
    case Kind::DateTime:
        return formatDateTime(value.toDateTime(), locale);
    }
    return value.toString();
}

} // namespace arenda
