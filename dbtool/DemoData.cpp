#include "dbtool/DemoData.h"

#include "data/ChangeLog.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolFailure.h"

#include <QHash>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <limits>
#include <optional>

namespace arenda {

namespace {

constexpr qint64 Rouble = 10000; // money is counted in ten-thousandths
constexpr qint64 Day = 86400;
constexpr qint64 Hour = 3600;

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList utf8List(std::initializer_list<const char*> texts)
{
    QStringList list;
    list.reserve(qsizetype(texts.size()));
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

qint64 roundTo(qint64 units, qint64 step)
{
    return (units + step / 2) / step * step;
}

// ----- manufacturers and tools ---------------------------------------------------------------

struct BrandInfo
{
    const char* name;
    // '#' stands for a digit, '@' for a capital Latin letter.
    const char* serialPattern;
};

const std::vector<BrandInfo>& brands()
{
    static const std::vector<BrandInfo> list = {
        {"Bosch", "#########"},      {"Makita", "#######@"},
        {"Metabo", "##########"},    {"DeWalt", "######-##"},
        {"Hitachi", "C#######"},     {"Интерскол", "####.#####"},
        {"Зубр", "##########"},      {"Stihl", "#########"},
        {"Husqvarna", "##########"}, {"Fubag", "FB#######"},
        {"Kärcher", "######"},       {"Калибр", "####/#####"},
        {"Вихрь", "######"},         {"Wacker Neuson", "########"},
        {"Huter", "HT########"},     {"Ресанта", "##.##.#####"},
        {"Сварог", "########"},      {"Krause", "@#####"},
        {"Алюмет", "####"},          {"ADA", "######"},
    };
    return list;
}

struct ModelInfo
{
    const char* brand; // nullptr: no manufacturer recorded
    const char* model;
    int value; // market value of a new one, roubles
};

struct TypeInfo
{
    const char* name;
    int weight;           // share of the inventory
    bool inventoryNumber; // marked with the desk's own number instead of a serial number
    std::vector<ModelInfo> models;
};

const std::vector<TypeInfo>& catalogue()
{
    static const std::vector<TypeInfo> types = {
        {"Перфоратор",
         12,
         false,
         {{"Bosch", "GBH 2-26 DRE", 12000},
          {"Bosch", "GBH 5-40 DE", 45000},
          {"Makita", "HR2470", 11000},
          {"Makita", "HR4003C", 48000},
          {"Metabo", "KHE 2660 Quick", 17000},
          {"DeWalt", "D25133K", 12500},
          {"Hitachi", "DH24PG", 9500},
          {"Интерскол", "П-26/800ЭР", 6500},
          {"Зубр", "ЗП-26-800 ЭК", 5500}}},
        {"Дрель",
         8,
         false,
         {{"Bosch", "GSB 13 RE", 5500},
          {"Makita", "HP1630", 4800},
          {"Metabo", "SBE 650", 5200},
          {"DeWalt", "DWD024", 5900},
          {"Интерскол", "ДУ-13/780ЭР", 3200},
          {"Зубр", "ЗДУ-850 ЭРМ2", 3000}}},
        {"Шуруповёрт",
         9,
         false,
         {{"Bosch", "GSR 18V-50", 14000},
          {"Makita", "DDF485RFE", 21000},
          {"Metabo", "BS 18 LT", 17500},
          {"DeWalt", "DCD791D2", 23000},
          {"Hitachi", "DS18DFL", 12000},
          {"Интерскол", "ДА-12ЭР-01", 4200},
          {"Зубр", "ДШ-18-2", 4900}}},
        {"Болгарка (УШМ)",
         9,
         false,
         {{"Bosch", "GWS 750-125", 5200},
          {"Bosch", "GWS 24-230 JH", 13500},
          {"Makita", "GA5030", 4900},
          {"Makita", "GA9020", 11000},
          {"Metabo", "W 850-125", 5400},
          {"DeWalt", "DWE4157", 5800},
          {"Hitachi", "G13SR4", 4500},
          {"Интерскол", "УШМ-230/2300", 6500},
          {"Зубр", "УШМ-125-900", 2900}}},
        {"Бетономешалка",
         4,
         false,
         {{"Калибр", "БСЭ-140", 11000}, {"Вихрь", "БМ-200", 16000}, {"Зубр", "ЗБР-200", 18000}}},
        {"Виброплита",
         3,
         false,
         {{"Wacker Neuson", "VP 1550 A", 95000},
          {"Husqvarna", "LF 100 LAT", 110000},
          {"Калибр", "ВП-60", 42000}}},
        {"Генератор",
         4,
         false,
         {{"Fubag", "BS 3300", 38000},
          {"Fubag", "BS 6600", 75000},
          {"Huter", "DY6500L", 52000},
          {"Hitachi", "E24SC", 60000},
          {"Зубр", "ЗЭСБ-3500", 33000}}},
        {"Компрессор",
         3,
         false,
         {{"Fubag", "OL 195/24 CM1.5", 12000},
          {"Metabo", "Basic 250-24 W", 15000},
          {"Зубр", "ЗКПМ-400-50-2.2", 19000}}},
        {"Лобзик",
         5,
         false,
         {{"Bosch", "PST 900 PEL", 7500},
          {"Bosch", "GST 150 CE", 16000},
          {"Makita", "4329", 4900},
          {"Metabo", "STEB 65 Quick", 7300},
          {"DeWalt", "DW349", 8000},
          {"Интерскол", "МП-100Э", 3300}}},
        {"Торцовочная пила",
         4,
         false,
         {{"Makita", "LS1040", 22000},
          {"Bosch", "GCM 8 SJL", 42000},
          {"Metabo", "KGS 254 M", 38000},
          {"DeWalt", "DWS780", 75000},
          {"Hitachi", "C10FCG", 14000},
          {"Зубр", "ЗПТ-255-1800 ПЛР", 15000}}},
        {"Леса строительные",
         6,
         true,
         {{nullptr, "ЛРСП-200, секция 2 м", 9000},
          {nullptr, "ЛСПР-200, секция 2 м", 8500},
          {nullptr, "Вышка-тура ВСП-250/1,6", 21000},
          {nullptr, "Вышка-тура ВСП-250/2,0", 26000}}},
        {"Отбойный молоток",
         4,
         false,
         {{"Makita", "HM1213C", 60000},
          {"Bosch", "GSH 11 E", 65000},
          {"Hitachi", "H60MC", 55000},
          {"Интерскол", "М-10/1500", 17000}}},
        {"Сварочный аппарат",
         4,
         false,
         {{"Fubag", "IR 200", 14000},
          {"Fubag", "IN 176", 12000},
          {"Ресанта", "САИ-220", 9000},
          {"Сварог", "REAL ARC 200", 13000}}},
        {"Пылесос строительный",
         5,
         false,
         {{"Kärcher", "WD 5 P", 16000},
          {"Kärcher", "NT 30/1 Tact L", 42000},
          {"Bosch", "GAS 35 L SFC+", 35000},
          {"Makita", "VC2512L", 22000},
          {"Metabo", "ASA 25 L PC", 17000}}},
        {"Лестница",
         4,
         true,
         {{"Krause", "Corda 3x9", 12000}, {"Krause", "Tribilo 3x7", 9000}, {"Алюмет", "Т 3x9", 7500}}},
        {"Нивелир",
         3,
         false,
         {{"ADA", "Cube 3D", 9000},
          {"ADA", "2D Basic Level", 4500},
          {"Bosch", "GLL 3-80", 38000},
          {"Bosch", "GLL 2-15", 9500}}},
        {"Бензопила",
         4,
         false,
         {{"Stihl", "MS 180", 19000},
          {"Stihl", "MS 250", 28000},
          {"Husqvarna", "236", 17000},
          {"Husqvarna", "450e", 38000},
          {"Makita", "EA3202S40B", 22000}}},
        {"Бензорез",
         2,
         false,
         {{"Stihl", "TS 420", 85000}, {"Husqvarna", "K 770", 90000}, {"Makita", "EK6101", 80000}}},
        {"Мойка высокого давления",
         3,
         false,
         {{"Kärcher", "K 5 Compact", 25000},
          {"Kärcher", "HD 5/15 C", 75000},
          {"Bosch", "AdvancedAquatak 140", 22000},
          {"Makita", "HW1300", 24000}}},
        {"Тепловая пушка",
         4,
         false,
         {{"Ресанта", "ТЭП-5000", 4500}, {"Fubag", "Brise 30", 21000}, {"Зубр", "ТПГ-15000", 8000}}},
    };
    return types;
}

// ----- people, places, organisations -----------------------------------------------------------

const QStringList& maleSurnames()
{
    static const QStringList list = utf8List({
        "Иванов",     "Петров",      "Сидоров",    "Смирнов",    "Кузнецов", "Попов",     "Васильев",
        "Соколов",    "Михайлов",    "Новиков",    "Фёдоров",    "Морозов",  "Волков",    "Алексеев",
        "Лебедев",    "Семёнов",     "Егоров",     "Павлов",     "Козлов",   "Степанов",  "Николаев",
        "Орлов",      "Андреев",     "Макаров",    "Никитин",    "Захаров",  "Зайцев",    "Соловьёв",
        "Борисов",    "Яковлев",     "Григорьев",  "Романов",    "Воробьёв", "Сергеев",   "Кузьмин",
        "Фролов",     "Александров", "Дмитриев",   "Королёв",    "Гусев",    "Киселёв",   "Ильин",
        "Максимов",   "Поляков",     "Сорокин",    "Виноградов", "Ковалёв",  "Белов",     "Медведев",
        "Антонов",    "Тарасов",     "Жуков",      "Баранов",    "Филиппов", "Комаров",   "Давыдов",
        "Беляев",     "Герасимов",   "Богданов",   "Осипов",     "Калинин",  "Голубев",   "Мухин",
        "Островский", "Вишневский",  "Покровский", "Зелинский",  "Троицкий", "Успенский", "Толстой",
        "Ткаченко",   "Бондаренко",  "Шевченко",   "Ковальчук",  "Мельник",  "Бабич",     "Гурьев",
    });
    return list;
}

// The surname of a woman of the family: Иванов → Иванова, Островский → Островская,
// Толстой → Толстая; Ткаченко, Мельник and the like do not change.
QString femaleSurname(const QString& male)
{
    if (male.endsWith(utf8("ский")) || male.endsWith(utf8("цкий")) || male.endsWith(utf8("ой")))
        return male.left(male.size() - 2) + utf8("ая");
    for (const char* ending : {"ов", "ев", "ёв", "ин", "ын"}) {
        if (male.endsWith(utf8(ending)))
            return male + utf8("а");
    }
    return male;
}

const QStringList& maleNames()
{
    static const QStringList list = utf8List({
        "Александр", "Алексей", "Андрей",     "Антон",    "Артём",     "Борис",    "Вадим",
        "Валерий",   "Василий", "Виктор",     "Владимир", "Владислав", "Геннадий", "Георгий",
        "Григорий",  "Денис",   "Дмитрий",    "Евгений",  "Егор",      "Иван",     "Игорь",
        "Илья",      "Кирилл",  "Константин", "Леонид",   "Максим",    "Михаил",   "Никита",
        "Николай",   "Олег",    "Павел",      "Пётр",     "Роман",     "Руслан",   "Сергей",
        "Станислав", "Степан",  "Тимур",      "Фёдор",    "Юрий",      "Ярослав",
    });
    return list;
}

const QStringList& femaleNames()
{
    static const QStringList list = utf8List({
        "Алина",     "Анастасия", "Анна",  "Валентина", "Вера",    "Виктория", "Галина", "Дарья",
        "Екатерина", "Елена",     "Жанна", "Зоя",       "Ирина",   "Кристина", "Ксения", "Лариса",
        "Людмила",   "Марина",    "Мария", "Надежда",   "Наталья", "Нина",     "Оксана", "Ольга",
        "Полина",    "Светлана",  "Софья", "Тамара",    "Татьяна", "Юлия",
    });
    return list;
}

// Patronymics of a son and of a daughter, in pairs.
const QStringList& patronymics()
{
    static const QStringList list = utf8List({
        "Александрович", "Александровна", "Алексеевич",  "Алексеевна",  "Анатольевич",    "Анатольевна",
        "Андреевич",     "Андреевна",     "Борисович",   "Борисовна",   "Валерьевич",     "Валерьевна",
        "Васильевич",    "Васильевна",    "Викторович",  "Викторовна",  "Владимирович",   "Владимировна",
        "Вячеславович",  "Вячеславовна",  "Геннадьевич", "Геннадьевна", "Григорьевич",    "Григорьевна",
        "Дмитриевич",    "Дмитриевна",    "Евгеньевич",  "Евгеньевна",  "Иванович",       "Ивановна",
        "Игоревич",      "Игоревна",      "Ильич",       "Ильинична",   "Константинович", "Константиновна",
        "Леонидович",    "Леонидовна",    "Михайлович",  "Михайловна",  "Николаевич",     "Николаевна",
        "Олегович",      "Олеговна",      "Павлович",    "Павловна",    "Петрович",       "Петровна",
        "Романович",     "Романовна",     "Сергеевич",   "Сергеевна",   "Степанович",     "Степановна",
        "Фёдорович",     "Фёдоровна",     "Юрьевич",     "Юрьевна",
    });
    return list;
}

const QStringList& moscowDistricts()
{
    static const QStringList list = utf8List({
        "Хамовники",       "Арбат",
        "Марьино",         "Южное Бутово",
        "Митино",          "Строгино",
        "Басманный",       "Таганский",
        "Сокольники",      "Измайлово",
        "Перово",          "Люблино",
        "Кунцево",         "Чертаново Центральное",
        "Бибирево",        "Отрадное",
        "Выхино-Жулебино", "Тёплый Стан",
        "Зюзино",          "Орехово-Борисово Северное",
    });
    return list;
}

const QStringList& regionTowns()
{
    static const QStringList list = utf8List({
        "Химки",
        "Мытищи",
        "Люберцы",
        "Одинцово",
        "Красногорск",
        "Балашиха",
        "Подольск",
        "Королёв",
        "Долгопрудный",
        "Реутов",
    });
    return list;
}

// Streets that every town has.
const QStringList& streets()
{
    static const QStringList list = utf8List({
        "ул. Ленина",
        "ул. Садовая",
        "ул. Гагарина",
        "ул. Мира",
        "ул. Советская",
        "ул. Молодёжная",
        "ул. Школьная",
        "ул. Лесная",
        "ул. Новая",
        "ул. Строителей",
        "ул. Первомайская",
        "ул. Пушкина",
        "ул. Центральная",
        "ул. Комсомольская",
        "ул. Заводская",
    });
    return list;
}

const QStringList& moscowStreets()
{
    static const QStringList list = utf8List({
        "ул. Профсоюзная",
        "ул. Тверская",
        "Ленинский пр-т",
        "пр-т Вернадского",
        "ул. Академика Королёва",
        "Варшавское ш.",
        "Кутузовский пр-т",
        "ул. Бутлерова",
        "Рязанский пр-т",
        "Каширское ш.",
        "ул. Народного Ополчения",
        "ул. Покровка",
        "Дмитровское ш.",
        "ул. Маросейка",
        "Мичуринский пр-т",
    });
    return list;
}

const QStringList& organisationStems()
{
    static const QStringList list = utf8List({
        "Строй", "Ремонт", "Евро", "Мастер", "Тех",   "Проф",   "Гранит",  "Монолит", "Альфа",   "Вектор",
        "Север", "Уют",    "Дом",  "Кровля", "Фасад", "Сантех", "Электро", "Бетон",   "Отделка", "Ландшафт",
    });
    return list;
}

const QStringList& organisationEndings()
{
    static const QStringList list = utf8List({
        "Монтаж",
        "Сервис",
        "Строй",
        "Групп",
        "Ресурс",
        "Мастер",
        "Проект",
        "Комплект",
        "Инвест",
        "Плюс",
    });
    return list;
}

const QStringList& mobileCodes()
{
    static const QStringList list = utf8List({
        "903", "905", "906", "909", "910", "915", "916", "917", "919", "925",
        "926", "929", "962", "964", "965", "967", "977", "985", "999",
    });
    return list;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

// ----- agreements ---------------------------------------------------------------------------

DemoData::DemoData(quint64 seed, int scale, const QDate& referenceDate)
    : m_random(seed), m_money(seed ^ 0x6d6f6e6579ULL), m_life(seed ^ 0x6c696665ULL),
      m_scale(std::clamp(scale, 1, MaxScale)), m_reference(referenceDate)
{}

void DemoData::report(const QString& stage, qint64 done, qint64 total)
{
    if (m_progress)
        m_progress(stage, done, total);
}

DemoCounts DemoData::fill(SqlConnection& connection)
{
    DemoCounts counts;
    // The database is new and is thrown away when anything fails, so the fill may skip what
    // keeps it whole through a crash.
    connection.setScratchWrites(true);
    // The sample rows are the desk's past, not changes made at it.
    const ChangeLog::Paused paused(connection);
    connection.beginWriteTransaction();
    try {
        const bool logged = !m_beforeAdditions && ChangeLog::exists(connection);
        if (logged)
            ChangeLog::takeAwayTriggers(connection);
        insertReferenceBooks(connection, counts);
        insertClients(connection, counts);
        insertTools(connection, counts);
        insertAgreements(connection, counts);
        if (!m_beforeAdditions)
            insertToolLife(connection, counts);
        if (logged)
            ChangeLog::makeTriggers(connection);
        report(QStringLiteral("Запись файла"), 0, 1);
        connection.commit();
        report(QStringLiteral("Запись файла"), 1, 1);
    } catch (const DatabaseError& error) {
        try {
            connection.rollback();
        } catch (const DatabaseError&) {
        }
        if (error.resultCode() == 0)
            throw;
        throwFailure(QStringLiteral("Не удалось создать базу данных"), error);
    } catch (...) {
        try {
            connection.rollback();
        } catch (const DatabaseError&) {
        }
        throw;
    }
    connection.setScratchWrites(false);
    return counts;
}

void DemoData::insertReferenceBooks(SqlConnection& connection, DemoCounts& counts)
{
    const std::unique_ptr<SqlStatement> brand =
        connection.prepare(QStringLiteral("INSERT INTO Brnd (BrndNm) VALUES (:BrndNm)"));
    for (const BrandInfo& entry : brands()) {
        brand->bindAt(1, utf8(entry.name));
        brand->exec();
        brand->reset();
        m_brandIds.push_back(connection.lastInsertId());
    }
    const std::unique_ptr<SqlStatement> type =
        connection.prepare(QStringLiteral("INSERT INTO Tp (TpNm) VALUES (:TpNm)"));
    for (const TypeInfo& entry : catalogue()) {
        type->bindAt(1, utf8(entry.name));
        type->exec();
        type->reset();
        m_typeIds.push_back(connection.lastInsertId());
    }
    counts.brands = qint64(m_brandIds.size());
    counts.types = qint64(m_typeIds.size());
}

QString DemoData::personName(bool female, bool initials)
{
    const QString& surnameMale = m_random.pick(maleSurnames());
    const QString surname = female ? femaleSurname(surnameMale) : surnameMale;
    const QString& name = m_random.pick(female ? femaleNames() : maleNames());
    const QString& patronymic =
        patronymics().at(qsizetype(m_random.below(quint64(patronymics().size() / 2))) * 2 + (female ? 1 : 0));
    if (initials)
        return surname + QLatin1Char(' ') + name.left(1) + QLatin1Char('.') + patronymic.left(1) +
               QLatin1Char('.');
    return surname + QLatin1Char(' ') + name + QLatin1Char(' ') + patronymic;
}

QString DemoData::passport(bool moscow)
{
    const QDate issued = m_reference.addDays(-m_random.between(60, 8000));
    const int year = issued.year();
    QString issuer;
    if (moscow) {
        const QString& district = m_random.pick(moscowDistricts());
        if (year < 2005)
            issuer = utf8("ОВД района ") + district + utf8(" г. Москвы");
        else if (year < 2017)
            issuer = utf8("ОУФМС России по г. Москве по району ") + district;
        else
            issuer = utf8("ГУ МВД России по г. Москве");
    } else {
        const QString& town = m_random.pick(regionTowns());
        if (year < 2005)
            issuer = utf8("ОВД г. ") + town + utf8(" Московской обл.");
        else if (year < 2017)
            issuer = utf8("ТП УФМС России по Московской обл. в г. ") + town;
        else
            issuer = utf8("ГУ МВД России по Московской обл.");
    }
    const QString number = m_random.digits(6);
    return (moscow ? QStringLiteral("45") : QStringLiteral("46")) + twoDigits(year % 100) + QLatin1Char(' ') +
           number + utf8(", выдан ") + issuer + QStringLiteral(", ") +
           issued.toString(QStringLiteral("dd.MM.yyyy"));
}

QString DemoData::address(bool moscow, bool office)
{
    QString text = moscow
                       ? utf8("г. Москва, ")
                       : utf8("Московская обл., г. ") + m_random.pick(regionTowns()) + QStringLiteral(", ");
    text += moscow && m_random.chance(60) ? m_random.pick(moscowStreets()) : m_random.pick(streets());
    text += utf8(", д. ") + QString::number(m_random.between(1, 150));
    if (m_random.chance(25))
        text += utf8(", корп. ") + QString::number(m_random.between(1, 4));
    if (office) {
        if (m_random.chance(40))
            text += utf8(", стр. ") + QString::number(m_random.between(1, 3));
        text += utf8(", офис ") + QString::number(m_random.between(1, 520));
    } else if (moscow || !m_random.chance(15)) { // some live in a house of their own out of town
        text += utf8(", кв. ") + QString::number(m_random.between(1, 320));
    }
    return text;
}

QString DemoData::phoneNumber(const QString& code)
{
    // Drawn one after another: the order of the draws must not depend on the compiler.
    const QString first = m_random.digits(3);
    const QString second = m_random.digits(2);
    const QString third = m_random.digits(2);
    return QStringLiteral("+7 (") + code + QStringLiteral(") ") + first + QLatin1Char('-') + second +
           QLatin1Char('-') + third;
}

QString DemoData::mobilePhone()
{
    const QString code = m_random.pick(mobileCodes());
    return phoneNumber(code);
}

QString DemoData::officePhone()
{
    return phoneNumber(m_random.chance(70) ? QStringLiteral("495") : QStringLiteral("499"));
}

void DemoData::insertClients(SqlConnection& connection, DemoCounts& counts)
{
    const qint64 total = ClientsPerScale * m_scale;
    const QString stage = QStringLiteral("Клиенты");
    report(stage, 0, total);
    const std::unique_ptr<SqlStatement> insert = connection.prepare(
        QStringLiteral("INSERT INTO Clnt (Nm, Psprt, Adr, Tel) VALUES (:Nm, :Psprt, :Adr, :Tel)"));
    const int lastYear = std::max(3, m_reference.year() % 100 - 1);
    m_clientIds.reserve(size_t(total));
    m_clientIsOrganisation.reserve(size_t(total));
    for (qint64 i = 0; i < total; ++i) {
        if (i % 1024 == 0)
            Interruption::check();
        const bool organisation = m_random.chance(15);
        const bool moscow = m_random.chance(65);
        QVariant name, passportText, addressText, phone;
        if (!organisation) {
            const bool female = m_random.chance(45);
            name = personName(female, m_random.chance(15));
            if (m_random.chance(93))
                passportText = passport(moscow);
            if (m_random.chance(95))
                addressText = address(moscow, false);
            if (m_random.chance(97))
                phone = mobilePhone();
        } else {
            const QString registered = twoDigits(int(m_random.between(2, lastYear)));
            switch (m_random.weighted({70, 10, 20})) {
            case 0:
            case 1: {
                QString title = m_random.pick(organisationStems());
                if (m_random.chance(75)) {
                    QString ending = m_random.pick(organisationEndings());
                    while (ending == title)
                        ending = m_random.pick(organisationEndings());
                    title += ending;
                }
                const QString form = m_random.chance(87) ? utf8("ООО") : utf8("АО");
                name = QString(form + QStringLiteral(" \"") + title + QLatin1Char('"'));
                const QString taxNumber = m_random.digits(8);
                const QString registration = m_random.digits(8);
                passportText = QString(utf8("ИНН 77") + taxNumber + utf8(", ОГРН 1") + registered +
                                       QStringLiteral("77") + registration);
                break;
            }
            default:
                const bool female = m_random.chance(30);
                name = QString(utf8("ИП ") + personName(female, false));
                const QString taxNumber = m_random.digits(10);
                const QString registration = m_random.digits(10);
                passportText = QString(utf8("ИНН 77") + taxNumber + utf8(", ОГРНИП 3") + registered +
                                       QStringLiteral("77") + registration);
                break;
            }
            addressText = address(moscow, true);
            phone = m_random.chance(60) ? officePhone() : mobilePhone();
        }
        insert->bindAt(1, name);
        insert->bindAt(2, passportText);
        insert->bindAt(3, addressText);
        insert->bindAt(4, phone);
        insert->exec();
        insert->reset();
        m_clientIds.push_back(connection.lastInsertId());
        m_clientIsOrganisation.push_back(organisation);
        if ((i + 1) % std::max<qint64>(1, total / 10) == 0)
            report(stage, i + 1, total);
    }
    counts.clients = total;
    report(stage, total, total);
}

QString DemoData::serialNumber(const QString& brand, bool inventoryNumber)
{
    if (inventoryNumber)
        return utf8("ИН-") + m_random.digits(5);
    const char* pattern = "##########";
    for (const BrandInfo& entry : brands()) {
        if (brand == utf8(entry.name))
            pattern = entry.serialPattern;
    }
    QString text;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '#')
            text.append(QLatin1Char(char('0' + m_random.below(10))));
        else if (*p == '@')
            text.append(QLatin1Char(char('A' + m_random.below(26))));
        else
            text.append(QLatin1Char(*p));
    }
    return text;
}

void DemoData::insertTools(SqlConnection& connection, DemoCounts& counts)
{
    struct ModelTerms
    {
        qint64 brandId; // 0: none
        QString brand;
        QString model;
        qint64 value;
        qint64 rate;
        qint64 deposit;
    };
    // A desk asks the same rate and deposit for every tool of a model.
    const auto& types = catalogue();
    std::vector<std::vector<ModelTerms>> terms(types.size());
    QList<int> weights;
    for (size_t t = 0; t < types.size(); ++t) {
        weights << types[t].weight;
        for (const ModelInfo& entry : types[t].models) {
            ModelTerms model;
            model.brandId = 0;
            if (entry.brand) {
                model.brand = utf8(entry.brand);
                for (size_t b = 0; b < brands().size(); ++b) {
                    if (model.brand == utf8(brands()[b].name))
                        model.brandId = m_brandIds[b];
                }
            }
            model.model = utf8(entry.model);
            model.value = entry.value * Rouble;
            const qint64 rate = model.value * m_random.between(30, 55) / 1000;
            // Most rates are whole tens of roubles, some come to 2,50 steps (312,50).
            model.rate = std::max(150 * Rouble, roundTo(rate, m_random.chance(20) ? 25000 : 10 * Rouble));
            model.deposit =
                std::max(1000 * Rouble, roundTo(model.value * m_random.between(30, 50) / 100, 500 * Rouble));
            terms[t].push_back(model);
        }
    }

    const qint64 total = ToolsPerScale * m_scale;
    const QString stage = QStringLiteral("Инструменты");
    report(stage, 0, total);
    const std::unique_ptr<SqlStatement> insert =
        connection.prepare(QStringLiteral("INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst) "
                                          "VALUES (:Tp, :Brnd, :Mdl, :SN, :RntPrc, :Prc, :Dpst)"));
    m_tools.reserve(size_t(total));
    for (qint64 i = 0; i < total; ++i) {
        if (i % 1024 == 0)
            Interruption::check();
        const auto t = size_t(m_random.weighted(weights));
        const ModelTerms& model = terms[t][size_t(m_random.below(terms[t].size()))];
        // Bought at different times: worth less the older it is.
        qint64 value = roundTo(model.value * m_random.between(75, 100) / 100, 10 * Rouble);
        if (m_random.chance(10))
            value += Rouble / 2;
        QVariant serial;
        if (!m_random.chance(3))
            serial = serialNumber(model.brand, types[t].inventoryNumber);
        insert->bindAt(1, m_typeIds[t]);
        insert->bindAt(2, model.brandId ? QVariant(model.brandId) : QVariant());
        insert->bindAt(3, model.model);
        insert->bindAt(4, serial);
        insert->bindAt(5, model.rate);
        insert->bindAt(6, value);
        insert->bindAt(7, model.deposit);
        insert->exec();
        insert->reset();
        m_tools.push_back({connection.lastInsertId(), model.rate, value, model.deposit});
        if ((i + 1) % std::max<qint64>(1, total / 10) == 0)
            report(stage, i + 1, total);
    }
    counts.tools = total;
    report(stage, total, total);
}

void DemoData::planDates(Agreement& agreement)
{
    static const qint64 dayChoices[] = {1, 2, 3, 5, 7, 10, 14, 30};
    const qint64 agreed = dayChoices[m_random.weighted({30, 20, 15, 10, 12, 5, 5, 3})];
    const qint64 timeOfDay = m_random.between(9 * Hour, 19 * Hour + 1800);
    qint64 daysAgo = 0;
    switch (agreement.status) {
    case Agreement::Returned:
        daysAgo = m_random.between(3, 730);
        agreement.days = std::min(agreed, daysAgo - 1);
        break;
    case Agreement::Overdue:
        daysAgo = m_random.between(4, 120);
        agreement.days = std::min(agreed, daysAgo - 1);
        break;
    case Agreement::Open:
        daysAgo = m_random.between(1, 10);
        agreement.days = daysAgo + m_random.between(1, 14);
        break;
    }
    agreement.dt = -daysAgo * Day + timeOfDay;
    agreement.handedOut = agreement.dt + m_random.between(120, 2400);
    agreement.due = agreement.handedOut + agreement.days * Day;
    if (agreement.status != Agreement::Returned)
        return;
    const qint64 jitter = m_random.between(-3 * Hour, 3 * Hour);
    switch (m_random.weighted({60, 20, 15, 5})) {
    case 0: // on time
        agreement.returned = agreement.due + jitter;
        break;
    case 1: // a day early
        agreement.returned = agreement.due - Day + jitter;
        break;
    case 2: // a little late
        agreement.returned = agreement.due + m_random.between(1, 3) * Day + jitter;
        break;
    default: // late
        agreement.returned = agreement.due + m_random.between(4, 10) * Day + jitter;
        break;
    }
    agreement.returned = std::max(agreement.returned, agreement.handedOut + 1800);
    agreement.returned = std::min(agreement.returned, -m_random.between(Hour, 6 * Hour));
}

std::vector<DemoData::Agreement> DemoData::planAgreements()
{
    const qint64 total = AgreementsPerScale * m_scale;
    std::vector<Agreement> plan(static_cast<size_t>(total));
    const auto shuffle = [this](std::vector<Agreement>& list) {
        for (size_t i = list.size(); i > 1; --i)
            std::swap(list[i - 1], list[size_t(m_random.below(i))]);
    };
    // Every desk has a few agreements still out, a few overdue and a few left without a number.
    const qint64 open = std::max<qint64>(1, total * 5 / 100);
    const qint64 overdue = std::max<qint64>(1, total * 4 / 100);
    const qint64 unnumbered = std::max<qint64>(1, total * 8 / 100);
    for (qint64 i = 0; i < total; ++i) {
        plan[size_t(i)].status =
            i < open ? Agreement::Open : (i < open + overdue ? Agreement::Overdue : Agreement::Returned);
    }
    shuffle(plan);
    for (qint64 i = 0; i < unnumbered; ++i)
        plan[size_t(i)].numbered = false;
    shuffle(plan);

    // Regular clients come back again and again.
    const auto clients = quint64(m_clientIds.size());
    const quint64 regulars = std::max<quint64>(1, clients * 15 / 100);
    for (Agreement& agreement : plan) {
        agreement.client =
            qsizetype(m_random.chance(40) ? m_random.below(regulars) : m_random.below(clients));
        planDates(agreement);
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const Agreement& a, const Agreement& b) { return a.dt < b.dt; });
    return plan;
}

QString DemoData::dateTimeText(qint64 seconds) const
{
    const qint64 day = seconds >= 0 ? seconds / Day : -((-seconds + Day - 1) / Day);
    const qint64 rest = seconds - day * Day;
    const QDate date = m_reference.addDays(day);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             int(rest / Hour), int(rest % Hour / 60), int(rest % 60));
}

void DemoData::insertAgreements(SqlConnection& connection, DemoCounts& counts)
{
    const std::vector<Agreement> plan = planAgreements();
    const auto total = qint64(plan.size());
    const QString stage = QStringLiteral("Договоры");
    report(stage, 0, total);

    const std::unique_ptr<SqlStatement> insert =
        connection.prepare(QStringLiteral("INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) "
                                          "VALUES (:Dt, :N, :Clnt, :IssDt, :RtnDt, :Dpst, :FactRtnDt)"));
    // An agreement left without a number is numbered with its key, as the desk does.
    const std::unique_ptr<SqlStatement> number =
        connection.prepare(QStringLiteral("UPDATE RntAgr SET N = :N WHERE RntAgrID = :RntAgrID"));
    const std::unique_ptr<SqlStatement> position = connection.prepare(
        m_beforeAdditions
            ? QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, Dpst) "
                             "VALUES (:Agr, :Obj, :RntPrc, :Prc, :Pay, :Dpst)")
            : QStringLiteral("INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, Dpst, RtnDt, Days, "
                             "LateDays, Chrg, LateFee) VALUES (:Agr, :Obj, :RntPrc, :Prc, :Pay, "
                             ":Dpst, :RtnDt, :Days, :LateDays, :Chrg, :LateFee)"));
    std::unique_ptr<SqlStatement> payment;
    std::unique_ptr<SqlStatement> charge;
    if (!m_beforeAdditions) {
        payment = connection.prepare(QStringLiteral("INSERT INTO AgrPay (Agr, Dt, Kind, Amt, Note, Desk) "
                                                    "VALUES (:Agr, :Dt, :Kind, :Amt, :Note, :Desk)"));
        charge = connection.prepare(QStringLiteral("INSERT INTO AgrChrg (Agr, Dt, Amt, Note, Desk) "
                                                   "VALUES (:Agr, :Dt, :Amt, :Note, :Desk)"));
    }
    const QStringList desks{QStringLiteral("Касса 1"), QStringLiteral("Касса 2")};

    // A tool is out from its hand-out until its return; one still out is not rented again.
    constexpr qint64 Forever = std::numeric_limits<qint64>::max();
    std::vector<qint64> busyUntil(m_tools.size(), std::numeric_limits<qint64>::min());
    const auto toolCount = quint64(m_tools.size());
    std::vector<size_t> chosen;
    qint64 positions = 0;
    for (qint64 i = 0; i < total; ++i) {
        if (i % 1024 == 0)
            Interruption::check();
        const Agreement& agreement = plan[size_t(i)];
        const qint64 until = agreement.status == Agreement::Returned ? agreement.returned : Forever;
        const qint64 wanted = m_random.between(1, 5);
        chosen.clear();
        for (qint64 p = 0; p < wanted; ++p) {
            for (int attempt = 0; attempt < 30; ++attempt) {
                const auto tool = size_t(m_random.below(toolCount));
                if (busyUntil[tool] < agreement.handedOut) {
                    busyUntil[tool] = until;
                    chosen.push_back(tool);
                    break;
                }
            }
        }
        if (chosen.empty()) {
            const auto start = size_t(m_random.below(toolCount));
            for (size_t k = 0; k < m_tools.size(); ++k) {
                const size_t tool = (start + k) % m_tools.size();
                if (busyUntil[tool] < agreement.handedOut) {
                    busyUntil[tool] = until;
                    chosen.push_back(tool);
                    break;
                }
            }
        }

        qint64 deposit = 0;
        for (size_t tool : chosen)
            deposit += m_tools[tool].deposit;
        if (m_clientIsOrganisation[size_t(agreement.client)] && m_random.chance(50))
            deposit = 0; // organisations on contract leave no deposit

        insert->bindAt(1, dateTimeText(agreement.dt));
        insert->bindAt(2, QVariant());
        insert->bindAt(3, m_clientIds[size_t(agreement.client)]);
        insert->bindAt(4, dateTimeText(agreement.handedOut));
        insert->bindAt(5, dateTimeText(agreement.due));
        insert->bindAt(6, deposit);
        insert->bindAt(7, agreement.status == Agreement::Returned ? QVariant(dateTimeText(agreement.returned))
                                                                  : QVariant());
        insert->exec();
        insert->reset();
        const qint64 id = connection.lastInsertId();
        if (agreement.numbered) {
            number->bindAt(1, QString::number(id));
            number->bindAt(2, id);
            number->exec();
            number->reset();
        }

        // Before the additions the rent paid was typed in the positions alone.
        qint64 paidDays = agreement.days;
        if (agreement.status == Agreement::Returned && m_random.chance(85))
            paidDays = std::max<qint64>(1, (agreement.returned - agreement.handedOut + Day - 1) / Day);
        else if (agreement.status == Agreement::Open && m_random.chance(20))
            paidDays = 0; // pays on return
        const AgreementMoney money =
            m_beforeAdditions ? AgreementMoney() : planMoney(agreement, chosen, deposit);
        for (size_t k = 0; k < chosen.size(); ++k) {
            const Tool& t = m_tools[chosen[k]];
            position->bindAt(1, id);
            position->bindAt(2, t.id);
            position->bindAt(3, t.rate);
            position->bindAt(4, t.value);
            position->bindAt(6, m_random.chance(70) ? QVariant(t.deposit) : QVariant());
            if (m_beforeAdditions) {
                position->bindAt(5, t.rate * paidDays);
            } else {
                const AgreementMoney::Position& p = money.positions[k];
                position->bindAt(5, p.paid);
                position->bindAt(7, p.settled ? QVariant(dateTimeText(p.returned)) : QVariant());
                position->bindAt(8, p.settled ? QVariant(p.days) : QVariant());
                position->bindAt(9, p.settled ? QVariant(p.lateDays) : QVariant());
                position->bindAt(10, p.settled ? QVariant(p.rent) : QVariant());
                position->bindAt(11, p.settled ? QVariant(p.lateFee) : QVariant());
            }
            position->exec();
            position->reset();
            ++positions;
        }
        for (const AgreementMoney::Movement& m : money.movements) {
            SqlStatement& st = m.kind == 0 ? *charge : *payment;
            int column = 1;
            st.bindAt(column++, id);
            st.bindAt(column++, dateTimeText(m.at));
            if (m.kind != 0)
                st.bindAt(column++, qint64(m.kind));
            st.bindAt(column++, m.amount);
            st.bindAt(column++, m.note.isEmpty() ? QVariant() : QVariant(m.note));
            st.bindAt(column++, desks[m.at % 7 == 0 ? 1 : 0]);
            st.exec();
            st.reset();
            ++(m.kind == 0 ? counts.charges : counts.payments);
        }
        if ((i + 1) % std::max<qint64>(1, total / 10) == 0)
            report(stage, i + 1, total);
    }
    counts.agreements = total;
    counts.positions = positions;
    report(stage, total, total);
}

} // namespace arenda

namespace arenda {

namespace {

const QStringList& repairNotes()
{
    static const QStringList list =
        utf8List({"замена щёток", "замена патрона", "не включается", "течь масла", "замена шнура питания",
                  "профилактика", "заклинил редуктор", "замена подшипника", "чистка карбюратора", ""});
    return list;
}

const QStringList& writeOffReasons()
{
    static const QStringList list = utf8List({"сгорел двигатель", "утерян клиентом, стоимость удержана",
                                              "разбит корпус, ремонт не окупится",
                                              "украден со строительного объекта", "износ, выработан ресурс"});
    return list;
}

const QStringList& stopReasons()
{
    static const QStringList list =
        utf8List({"не вернул инструмент в срок, долг не погашен", "повредил инструмент и отказался платить",
                  "грубил персоналу", "предъявил чужой паспорт"});
    return list;
}

} // namespace

// The tools a repair or a write-off may take: those no open agreement holds (their positions
// came back or their agreement did), each with the moment it last came back (or the demo's
// first day when it was never rented); chosen in a shuffled order. Repairs, write-offs and
// stop-list marks follow one after another on the tools' own time, before the reference date
// but for the one repair running on it.
void DemoData::insertToolLife(SqlConnection& connection, DemoCounts& counts)
{
    report(QStringLiteral("Ремонты и списания"), 0, 1);
    const QDateTime start = momentOf(0);
    QHash<qint64, qint64> lastBack; // the tool's last return, in seconds from the reference date
    QSet<qint64> held;
    {
        const std::unique_ptr<SqlStatement> rows = connection.prepare(QStringLiteral(
            "SELECT ArgObj.Obj, ArgObj.RtnDt, RntAgr.FactRtnDt FROM ArgObj INNER JOIN RntAgr ON "
            "RntAgr.RntAgrID = ArgObj.Agr"));
        while (rows->next()) {
            const qint64 tool = rows->int64(0);
            const int column = !rows->isNull(1) ? 1 : (!rows->isNull(2) ? 2 : -1);
            if (column < 0) {
                held.insert(tool);
                continue;
            }
            const qint64 back = start.secsTo(dateTimeFromStorage(rows->text(column)));
            lastBack[tool] = std::max(lastBack.value(tool, back), back);
        }
    }
    std::vector<qint64> free;
    for (const Tool& tool : m_tools)
        if (!held.contains(tool.id))
            free.push_back(tool.id);
    for (std::size_t i = free.size(); i > 1; --i) // Fisher–Yates, by the demo's own draws
        std::swap(free[i - 1], free[std::size_t(m_life.below(quint64(i)))]);

    const std::unique_ptr<SqlStatement> repair = connection.prepare(QStringLiteral(
        "INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note, Desk) VALUES (:Obj, :BgnDt, :EndDt, :Note, "
        ":Desk)"));
    const std::unique_ptr<SqlStatement> writeOff = connection.prepare(
        QStringLiteral("UPDATE RntObj SET WrOffDt = :WrOffDt, WrOffNote = :WrOffNote WHERE RntObjID = :id"));
    const auto insertRepair = [&](qint64 tool, qint64 from, std::optional<qint64> until) {
        const QString& note = m_life.pick(repairNotes());
        repair->bindAt(1, tool);
        repair->bindAt(2, dateTimeText(from));
        repair->bindAt(3, until ? QVariant(dateTimeText(*until)) : QVariant());
        repair->bindAt(4, note.isEmpty() ? QVariant() : QVariant(note));
        repair->bindAt(5, utf8("Касса 1"));
        repair->exec();
        repair->reset();
        ++counts.repairs;
    };
    const qint64 firstDay = -730 * Day;
    // A moment on a working day after the tool came back, at least `days` before the reference
    // date; nothing when there is no room for it.
    const auto after = [&](qint64 tool, qint64 days) -> std::optional<qint64> {
        const qint64 low =
            (std::max(lastBack.value(tool, firstDay), firstDay) + Day) / Day; // toward 0: after
        const qint64 high = -days - 1;
        if (low > high)
            return std::nullopt;
        return m_life.between(low, high) * Day + m_life.between(9, 18) * Hour;
    };

    const qint64 running = std::max<qint64>(1, m_scale);
    const qint64 past = 3 * m_scale;
    const qint64 writtenOff = 2 * m_scale;
    std::size_t next = 0;
    // In repair on the reference date: since a few days, until a few days on or without end.
    for (qint64 n = 0; n < running && next < free.size(); ++next) {
        const qint64 tool = free[next];
        const std::optional<qint64> from = after(tool, 1);
        if (!from)
            continue;
        const qint64 since = std::max(*from, -m_life.between(1, 10) * Day + 10 * Hour);
        insertRepair(tool, since,
                     m_life.chance(70) ? std::optional<qint64>(m_life.between(2, 14) * Day + 18 * Hour)
                                       : std::nullopt);
        ++n;
    }
    // Repaired before it, for a day to two weeks, and back.
    for (qint64 n = 0; n < past && next < free.size(); ++next) {
        const qint64 tool = free[next];
        const std::optional<qint64> from = after(tool, 20);
        if (!from)
            continue;
        insertRepair(tool, *from, *from + m_life.between(1, 14) * Day);
        ++n;
    }
    // Written off after its last return, some after a repair of their own.
    for (qint64 n = 0; n < writtenOff && next < free.size(); ++next) {
        const qint64 tool = free[next];
        std::optional<qint64> at = after(tool, 20);
        if (!at)
            continue;
        if (m_life.chance(50)) {
            const qint64 days = m_life.between(3, 10);
            insertRepair(tool, *at, *at + days * Day);
            at = *at + days * Day;
        }
        writeOff->bindAt(1, dateTimeText(*at));
        writeOff->bindAt(2, m_life.pick(writeOffReasons()));
        writeOff->bindAt(3, tool);
        writeOff->exec();
        writeOff->reset();
        ++counts.writeOffs;
        ++n;
    }

    // On the stop-list: a client or two a scale, each with a reason.
    const std::unique_ptr<SqlStatement> stop = connection.prepare(
        QStringLiteral("UPDATE Clnt SET StopDt = :StopDt, StopNote = :StopNote WHERE ClntID = :id"));
    QSet<qsizetype> chosen;
    const qint64 stopped = std::min<qint64>(qint64(m_clientIds.size()), std::max<qint64>(2, m_scale));
    while (qint64(chosen.size()) < stopped) {
        const qsizetype client = qsizetype(m_life.below(quint64(m_clientIds.size())));
        if (chosen.contains(client))
            continue;
        chosen.insert(client);
        stop->bindAt(1, dateTimeText(-m_life.between(1, 300) * Day + 11 * Hour));
        stop->bindAt(2, m_life.pick(stopReasons()));
        stop->bindAt(3, m_clientIds[std::size_t(client)]);
        stop->exec();
        stop->reset();
        ++counts.stopped;
    }
    report(QStringLiteral("Ремонты и списания"), 1, 1);
}

} // namespace arenda
