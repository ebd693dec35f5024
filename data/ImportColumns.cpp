#include "data/ImportColumns.h"

#include "data/rstr.h"

namespace arenda::ImportColumns {

namespace {

QStringList variants(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << normalized(QString::fromUtf8(name));
    return list;
}

} // namespace

const std::vector<Column>& of(ImportKind kind)
{
    static const std::vector<Column> clients = {
        {QStringLiteral("Nm"), rstr::rs001(), Value::Text,
         variants({"ФИО", "Имя", "Наименование", "Название", "Клиент", "Фамилия Имя Отчество",
                   "Фамилия, имя, отчество", "Name", "Full name", "Client", "Customer"})},
        {QStringLiteral("Psprt"), rstr::rs002(), Value::Text,
         variants(
             {"Паспортные данные", "Паспорт серия номер", "Серия и номер паспорта", "Документ", "Passport"})},
        {QStringLiteral("Adr"), rstr::rs003(), Value::Text,
         variants({"Адрес регистрации", "Адрес прописки", "Адрес проживания", "Address"})},
        {QStringLiteral("Tel"), rstr::rs004(), Value::Text,
         variants({"Тел", "Телефоны", "Номер телефона", "Контактный телефон", "Мобильный", "Phone", "Tel",
                   "Telephone", "Mobile"})},
    };
    static const std::vector<Column> tools = {
        {QStringLiteral("Tp"), QStringLiteral("Тип"), Value::Text,
         variants({"Тип инструмента", "Вид", "Инструмент", "Наименование", "Type"})},
        {QStringLiteral("Brnd"), QStringLiteral("Производитель"), Value::Text,
         variants({"Марка", "Бренд", "Фирма", "Изготовитель", "Brand", "Manufacturer", "Make"})},
        {QStringLiteral("Mdl"), QStringLiteral("Модель"), Value::Text, variants({"Model"})},
        {QStringLiteral("SN"), QStringLiteral("Сер.№"), Value::Text,
         variants({"Сер. N", "Серийный номер", "Серийный №", "Заводской номер", "Зав. №", "S/N", "SN",
                   "Serial", "Serial number"})},
        {QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)"), Value::Money,
         variants({"Тариф", "Цена", "Цена за сутки", "Стоимость аренды", "Ставка", "Rate", "Daily rate",
                   "Price"})},
        {QStringLiteral("Dpst"), QStringLiteral("Залог"), Value::Money, variants({"Депозит", "Deposit"})},
        {QStringLiteral("Prc"), QStringLiteral("Рын. стоимость"), Value::Money,
         variants({"Рыночная стоимость", "Стоимость", "Оценочная стоимость", "Value", "Market value"})},
    };
    return kind == ImportKind::Clients ? clients : tools;
}

QString normalized(const QString& header)
{
    QString out;
    out.reserve(header.size());
    for (const QChar c : header.toLower()) {
        if (c == u'ё')
            out += u'е';
        else if (c.isLetterOrNumber())
            out += c;
    }
    return out;
}

std::vector<int> match(ImportKind kind, const QStringList& headers)
{
    const std::vector<Column>& columns = of(kind);
    std::vector<int> found(columns.size(), -1);
    std::vector<bool> taken(std::size_t(headers.size()), false);
    QStringList keys;
    for (const QString& header : headers)
        keys << normalized(header);
    // Titles first: a file the program exported names every column by its title.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (found[c] >= 0)
                continue;
            const QStringList names =
                pass == 0 ? QStringList{normalized(columns[c].title)} : columns[c].variants;
            for (qsizetype h = 0; h < keys.size() && found[c] < 0; ++h)
                if (!taken[std::size_t(h)] && !keys.at(h).isEmpty() && names.contains(keys.at(h))) {
                    found[c] = int(h);
                    taken[std::size_t(h)] = true;
                }
        }
    }
    return found;
}

} // namespace arenda::ImportColumns
