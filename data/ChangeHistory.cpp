#include "data/ChangeHistory.h"

#include "data/rstr.h"
#include "dataset/DateTimeText.h"
#include "dataset/Money.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <QSet>

namespace arenda {

namespace {

const QSet<QString>& moneyFields()
{
    static const QSet<QString> fields{
        QStringLiteral("RntPrc"), QStringLiteral("Prc"),      QStringLiteral("Dpst"),
        QStringLiteral("Pay"),    QStringLiteral("Chrg"),     QStringLiteral("LateFee"),
        QStringLiteral("Amt"),    QStringLiteral("LateFine"), QStringLiteral("LateK")};
    return fields;
}

const QSet<QString>& dateTimeFields()
{
    static const QSet<QString> fields{QStringLiteral("Dt"), QStringLiteral("IssDt"), QStringLiteral("RtnDt"),
                                      QStringLiteral("FactRtnDt")};
    return fields;
}

// The titles of the fields, by table; a field of every table first.
const QHash<QString, QString>& titles()
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("Clnt.Nm"), rstr::rs001()},
        {QStringLiteral("Clnt.Psprt"), rstr::rs002()},
        {QStringLiteral("Clnt.Adr"), rstr::rs003()},
        {QStringLiteral("Clnt.Tel"), rstr::rs004()},
        {QStringLiteral("Brnd.BrndNm"), rstr::rs006()},
        {QStringLiteral("Tp.TpNm"), rstr::rs006()},
        {QStringLiteral("Tp"), QStringLiteral("Тип")},
        {QStringLiteral("Brnd"), QStringLiteral("Производитель")},
        {QStringLiteral("Mdl"), QStringLiteral("Модель")},
        {QStringLiteral("SN"), QStringLiteral("Сер.№")},
        {QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)")},
        {QStringLiteral("Dpst"), QStringLiteral("Залог")},
        {QStringLiteral("Prc"), QStringLiteral("Рын. стоимость")},
        {QStringLiteral("Dt"), QStringLiteral("Дата")},
        {QStringLiteral("N"), QStringLiteral("Номер")},
        {QStringLiteral("Clnt"), QStringLiteral("Клиент")},
        {QStringLiteral("IssDt"), QStringLiteral("Выдано")},
        {QStringLiteral("RntAgr.RtnDt"), QStringLiteral("Возврат по договору")},
        {QStringLiteral("FactRtnDt"), QStringLiteral("Возврат по факту")},
        {QStringLiteral("Agr"), QStringLiteral("Договор")},
        {QStringLiteral("Obj"), QStringLiteral("Инструмент")},
        {QStringLiteral("Pay"), QStringLiteral("Оплачено")},
        {QStringLiteral("ArgObj.RtnDt"), QStringLiteral("Возвращён")},
        {QStringLiteral("Days"), QStringLiteral("Дней аренды")},
        {QStringLiteral("LateDays"), QStringLiteral("Дней просрочки")},
        {QStringLiteral("Chrg"), QStringLiteral("Начислено за аренду")},
        {QStringLiteral("LateFee"), QStringLiteral("Начислено за просрочку")},
        {QStringLiteral("Amt"), QStringLiteral("Сумма")},
        {QStringLiteral("Note"), QStringLiteral("Примечание")},
        {QStringLiteral("Desk"), QStringLiteral("Рабочее место")},
        {QStringLiteral("Kind"), QStringLiteral("Вид")},
        {QStringLiteral("GraceMin"), QStringLiteral("Льготное время, мин")},
        {QStringLiteral("MinDays"), QStringLiteral("Минимум дней")},
        {QStringLiteral("LateK"), QStringLiteral("Коэффициент просрочки")},
        {QStringLiteral("LateFine"), QStringLiteral("Штраф за день просрочки")},
        {QStringLiteral("WrOffDt"), QStringLiteral("Списан")},
        {QStringLiteral("WrOffNote"), QStringLiteral("Причина списания")},
        {QStringLiteral("StopDt"), QStringLiteral("В стоп-листе с")},
        {QStringLiteral("StopNote"), QStringLiteral("Причина стоп-листа")},
        {QStringLiteral("BgnDt"), QStringLiteral("В ремонте с")},
        {QStringLiteral("EndDt"), QStringLiteral("В ремонте до")},
    };
    return titles;
}

QString paymentKind(qint64 kind)
{
    static const QStringList kinds{QStringLiteral("Аренда"),          QStringLiteral("Просрочка"),
                                   QStringLiteral("Ущерб и прочее"),  QStringLiteral("Залог принят"),
                                   QStringLiteral("Залог возвращён"), QStringLiteral("Залог удержан")};
    return kind >= 1 && kind <= kinds.size() ? kinds[int(kind - 1)] : QString::number(kind);
}

} // namespace

QString ChangeHistory::tableTitle(const QString& table)
{
    static const QHash<QString, QString> tables{
        {QStringLiteral("Clnt"), QStringLiteral("Клиент")},
        {QStringLiteral("Brnd"), QStringLiteral("Производитель")},
        {QStringLiteral("Tp"), QStringLiteral("Тип инструмента")},
        {QStringLiteral("RntObj"), QStringLiteral("Инструмент")},
        {QStringLiteral("RntAgr"), QStringLiteral("Договор")},
        {QStringLiteral("ArgObj"), QStringLiteral("Позиция договора")},
        {QStringLiteral("AgrChrg"), QStringLiteral("Начисление")},
        {QStringLiteral("AgrPay"), QStringLiteral("Платёж")},
        {QStringLiteral("CalcRule"), QStringLiteral("Правила расчёта")},
        {QStringLiteral("ObjRpr"), QStringLiteral("Ремонт")},
    };
    return tables.value(table, table);
}

QString ChangeHistory::fieldTitle(const QString& table, const QString& field)
{
    if (field == table + QStringLiteral("ID"))
        return QStringLiteral("Ключ");
    const QHash<QString, QString>& all = titles();
    return all.value(table + QLatin1Char('.') + field, all.value(field, field));
}

QString ChangeHistory::who(const ChangeLog::Entry& entry)
{
    if (entry.desk.isEmpty() && entry.user.isEmpty())
        return QStringLiteral("другая программа");
    if (entry.user.isEmpty())
        return entry.desk;
    return QStringLiteral("%1 (%2)").arg(entry.desk, entry.user);
}

QString ChangeHistory::actionText(ChangeLog::Operation operation)
{
    switch (operation) {
    case ChangeLog::Operation::Insert:
        return QStringLiteral("добавление");
    case ChangeLog::Operation::Delete:
        return QStringLiteral("удаление");
    case ChangeLog::Operation::Update:
        break;
    }
    return QStringLiteral("изменение");
}

QString ChangeHistory::referenceText(const QString& field, qint64 key)
{
    const QString id = field + QLatin1Char(':') + QString::number(key);
    if (const auto it = m_names.constFind(id); it != m_names.cend())
        return *it;
    // What the row is called now; its key when it is gone.
    const SqlDialect& d = m_connection.dialect();
    const auto q = [&d](const char* name) { return d.quoted(QLatin1String(name)); };
    QString sql;
    if (field == QLatin1String("Obj"))
        sql = QStringLiteral(
                  "SELECT coalesce(%1.%2 || ' ', '') || coalesce(%3.%4 || ' ', '') || coalesce(%5.%6, '') "
                  "FROM %5 LEFT JOIN %1 ON %1.%7 = %5.%1 LEFT JOIN %3 ON %3.%8 = %5.%3 WHERE %5.%9 = ")
                  .arg(q("Tp"), q("TpNm"), q("Brnd"), q("BrndNm"), q("RntObj"), q("Mdl"), q("TpID"),
                       q("BrndID"), q("RntObjID"));
    else if (field == QLatin1String("Agr"))
        sql = QStringLiteral("SELECT '№ ' || %1 FROM %2 WHERE %3 = ").arg(q("N"), q("RntAgr"), q("RntAgrID"));
    else
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ")
                  .arg(d.quoted(field == QLatin1String("Clnt") ? QStringLiteral("Nm")
                                                               : field + QStringLiteral("Nm")),
                       d.quoted(field), d.quoted(field + QStringLiteral("ID")));
    QString name = QString::number(key);
    try {
        const std::unique_ptr<SqlStatement> st = m_connection.prepare(sql + d.parameter(1));
        st->bindAt(1, QVariant(key));
        if (st->next() && !st->isNull(0) && !st->text(0).trimmed().isEmpty())
            name = st->text(0).trimmed();
    } catch (const DatabaseError&) {
        // Told by its key.
    }
    m_names.insert(id, name);
    return name;
}

QString ChangeHistory::valueText(const QString& table, const QString& field, const QVariant& stored)
{
    if (!stored.isValid())
        return QString();
    const QString text = stored.toString();
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    if (moneyFields().contains(field) && number)
        return Money::fromUnits(value).format(programLocale(), 2);
    if (dateTimeFields().contains(field)) {
        const QDateTime dt = dateTimeFromStorage(text);
        return dt.isValid() ? formatDateTime(dt) : text;
    }
    if (table == QLatin1String("AgrPay") && field == QLatin1String("Kind") && number)
        return paymentKind(value);
    const bool reference = field == QLatin1String("Clnt") || field == QLatin1String("Tp") ||
                           field == QLatin1String("Brnd") || field == QLatin1String("Obj") ||
                           field == QLatin1String("Agr");
    if (reference && number && table != field)
        return referenceText(field, value);
    return text;
}

QString ChangeHistory::subjectOf(const ChangeLog::Entry& entry,
                                 const std::vector<ChangeLog::FieldChange>& fields)
{
    // A table's rows are named as references to them name them; a position by its tool.
    static const QHash<QString, std::pair<QString, QString>> names{
        {QStringLiteral("Clnt"), {QStringLiteral("Clnt"), QStringLiteral("Nm")}},
        {QStringLiteral("Tp"), {QStringLiteral("Tp"), QStringLiteral("TpNm")}},
        {QStringLiteral("Brnd"), {QStringLiteral("Brnd"), QStringLiteral("BrndNm")}},
        {QStringLiteral("RntObj"), {QStringLiteral("Obj"), QStringLiteral("Mdl")}},
        {QStringLiteral("RntAgr"), {QStringLiteral("Agr"), QStringLiteral("N")}},
        {QStringLiteral("ArgObj"), {QStringLiteral("Obj"), QString()}},
    };
    const QString title = tableTitle(entry.table);
    const QString byKey = title + QLatin1Char(' ') + QString::number(entry.key);
    const auto it = names.constFind(entry.table);
    if (it == names.cend())
        return byKey;
    const auto valueOf = [&fields](const QString& field) {
        for (const ChangeLog::FieldChange& change : fields)
            if (change.field == field)
                return (change.after.isValid() ? change.after : change.before).toString();
        return QString();
    };
    qint64 key = entry.key;
    if (entry.table == QLatin1String("ArgObj")) {
        // The position's tool: as the change has it, else as the position has it now.
        bool ok = false;
        key = valueOf(QStringLiteral("Obj")).toLongLong(&ok);
        if (!ok) {
            const SqlDialect& d = m_connection.dialect();
            try {
                key =
                    m_connection
                        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                    .arg(d.quoted(QStringLiteral("Obj")), d.quoted(QStringLiteral("ArgObj")),
                                         d.quoted(QStringLiteral("ArgObjID")))
                                    .arg(entry.key))
                        .toLongLong();
            } catch (const DatabaseError&) {
                key = 0;
            }
        }
        if (key <= 0)
            return byKey;
    }
    QString name = referenceText(it->first, key);
    if (name == QString::number(key) && !it->second.isEmpty()) // gone: as the change left it
        name = entry.table == QLatin1String("RntAgr") ? QStringLiteral("№ ") + valueOf(it->second)
                                                      : valueOf(it->second);
    if (name.isEmpty() || name == QString::number(key) || name == QStringLiteral("№ "))
        return byKey;
    if (entry.table == QLatin1String("RntAgr"))
        return title + QLatin1Char(' ') + name;
    return QStringLiteral("%1 «%2»").arg(title, name);
}

std::vector<ChangeHistory::Line> ChangeHistory::lines(const std::vector<ChangeLog::Entry>& entries)
{
    std::vector<Line> lines;
    for (const ChangeLog::Entry& entry : entries) {
        Line line;
        line.moment = entry.moment;
        line.who = who(entry);
        line.action = actionText(entry.operation);
        const std::optional<std::vector<ChangeLog::FieldChange>> fields =
            ChangeLog::decode(entry.operation, entry.changes);
        line.subject = subjectOf(entry, fields.value_or(std::vector<ChangeLog::FieldChange>()));
        if (!fields) {
            line.field = QStringLiteral("(запись журнала не читается)");
            line.after = entry.changes;
            lines.push_back(line);
            continue;
        }
        if (fields->empty())
            lines.push_back(line);
        for (const ChangeLog::FieldChange& change : *fields) {
            Line field = line;
            field.field = fieldTitle(entry.table, change.field);
            field.before = valueText(entry.table, change.field, change.before);
            field.after = valueText(entry.table, change.field, change.after);
            lines.push_back(std::move(field));
        }
    }
    return lines;
}

QString ChangeHistory::lineText(const Line& line)
{
    QString change;
    if (!line.field.isEmpty()) {
        const QString before = line.before.isEmpty() ? QStringLiteral("—") : line.before;
        const QString after = line.after.isEmpty() ? QStringLiteral("—") : line.after;
        change = QStringLiteral("«%1»: %2 → %3").arg(line.field, before, after);
    }
    return QStringLiteral("%1 · %2 · %3, %4 · %5")
        .arg(formatDate(line.moment) + QLatin1Char(' ') + line.moment.toString(QStringLiteral("HH:mm:ss")),
             line.who, line.subject, line.action, change);
}

} // namespace arenda
