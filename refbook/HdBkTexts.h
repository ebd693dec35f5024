#pragma once

#include <QString>
#include <QStringList>

// The user-visible texts of the reference-book dialog.
namespace frm_HdBk {

inline QString rs001()
{
    return QStringLiteral("Невозможно удалить запись.%sДрайвер БД сообщает:%s %1:s");
}
inline QString rs002()
{
    return QStringLiteral("Быстрый поиск по ");
}
inline QString rs003()
{
    return QStringLiteral("Удалить запись ?");
}
inline QString rs004()
{
    return QStringLiteral("Поддерживаются только иконки размером 16x16 пикселей.");
}
inline QString rs005()
{
    return QStringLiteral("Выгрузка завершена.");
}

// Fills a format text the way the old resource strings are written: "%s" takes the next
// argument, "%N:s" takes argument N (0-based) and goes on from N + 1, "%%" is one percent sign.
// A missing argument is left empty.
QString formatText(const QString& format, const QStringList& arguments);

} // namespace frm_HdBk
