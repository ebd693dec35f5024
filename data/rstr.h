/*
 * Returns fixed Russian texts, such as field captions and error messages, each from its own
 * function without parameters. The functions are inline, so many source files can include the
 * header without duplicate definitions, and they share no state and need no order of calls.
 */
#pragma once

#include <QString>

// The program's shared user-visible texts. Numbers without a text are not used.
namespace rstr {

inline QString rs001()
{
    return QStringLiteral("ФИО/Наименование");
}
inline QString rs002()
{
    return QStringLiteral("Паспорт");
}
inline QString rs003()
{
    return QStringLiteral("Адрес");
}
inline QString rs004()
{
    return QStringLiteral("Телефон");
}
inline QString rs005()
{
    return QStringLiteral("Справочник <Клиенты>");
}
inline QString rs006()
{
    return QStringLiteral("Наименование");
}
inline QString rs007()
{
    return QStringLiteral("Справочник <Производитель>");
}
inline QString rs008()
{
    return QStringLiteral("Справочник <Тип>");
}
inline QString rs009()
{
    return QStringLiteral("Удалить");
}
// Adjacent literals are joined into one string, so the space after "MS" at the end of the first
// one is what separates it from "Office".
inline QString rs010()
{
    return QStringLiteral(
        "Не удалось запустить MS Office Word.\n\rДля печати документа необходимо установить MS "
        "Office Word.\n\r");
}
inline QString rs012()
{
    return QStringLiteral("Ждите, выполняется заполнение документа....");
}
inline QString rs014()
{
    return QStringLiteral("Нет данных для вывода в договор.");
}
inline QString rs015()
{
    return QStringLiteral("Не удалось сохранить изменения.");
}
inline QString rs016()
{
    return QStringLiteral("Учет договоров аренды инструмента.");
}
inline QString rs019()
{
    return QStringLiteral("Неверная версия БД.");
}
inline QString rs020()
{
    return QStringLiteral("MS Office Word сообщает об ошибке:\n\r");
}

} // namespace rstr
