#include "dbtool/RulesCheck.h"

#include "data/RentalRules.h"
#include "dataset/SqlConnection.h"
#include "dbtool/DatabaseCheck.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace arenda {

namespace {

// A rule whose breaking rows one statement finds: the row's key, and what is wrong with it.
struct Rule
{
    const char* sql; // selects the key and the value shown
    const char* table;
    const char* fault; // %1: the value
};

const Rule Rules[] = {
    {"SELECT AgrPayID, Amt FROM AgrPay WHERE Amt IS NULL OR NOT (Amt > 0) ORDER BY AgrPayID", "AgrPay",
     "Amt — платёж не больше нуля (%1)"},
    {"SELECT AgrPayID, Kind FROM AgrPay WHERE Kind IS NULL OR Kind NOT IN (1, 2, 3, 4, 5, 6, 7) ORDER BY "
     "AgrPayID",
     "AgrPay", "Kind — неизвестный вид платежа (%1)"},
    {"SELECT AgrPayID, Kind FROM AgrPay WHERE Agr IS NULL ORDER BY AgrPayID", "AgrPay",
     "Agr — платёж без договора"},
    {"SELECT AgrChrgID, Amt FROM AgrChrg WHERE Amt IS NULL OR NOT (Amt > 0) ORDER BY AgrChrgID", "AgrChrg",
     "Amt — начисление не больше нуля (%1)"},
    {"SELECT ArgObjID, Chrg FROM ArgObj WHERE NOT (Days IS NULL AND LateDays IS NULL AND Chrg IS NULL AND "
     "LateFee IS NULL) AND (Days IS NULL OR LateDays IS NULL OR Chrg IS NULL OR LateFee IS NULL) ORDER BY "
     "ArgObjID",
     "ArgObj", "рассчитанная позиция без всех четырёх величин (Days, LateDays, Chrg, LateFee)"},
    {"SELECT ArgObjID, Chrg FROM ArgObj WHERE Chrg < 0 OR LateFee < 0 OR Days < 0 OR LateDays < 0 ORDER BY "
     "ArgObjID",
     "ArgObj", "начисление меньше нуля"},
    {"SELECT ArgObj.ArgObjID, ArgObj.RtnDt FROM ArgObj, RntAgr WHERE ArgObj.Agr = RntAgr.RntAgrID AND "
     "ArgObj.RtnDt < RntAgr.IssDt ORDER BY ArgObj.ArgObjID",
     "ArgObj", "RtnDt — позиция возвращена раньше выдачи по договору (%1)"},
};

// The rows of the desk's rules: exactly one, within the bounds.
void checkRules(SqlConnection& connection, const std::function<void(const QString&)>& found)
{
    const std::unique_ptr<SqlStatement> rows = connection.prepare(QStringLiteral(
        "SELECT CalcRuleID, GraceMin, MinDays, LateK, LateFine FROM CalcRule ORDER BY CalcRuleID"));
    int count = 0;
    while (rows->next()) {
        ++count;
        const QString row = rows->text(0);
        bool missing = false;
        for (int column = 1; column <= 4; ++column)
            missing = missing || rows->isNull(column);
        if (missing) {
            found(QStringLiteral("CalcRule, строка %1: правила расчёта заполнены не все").arg(row));
            continue;
        }
        RentalRules rules;
        rules.graceMinutes = int(std::clamp<qint64>(rows->int64(1), -1, RentalRules::MaxGraceMinutes + 1));
        rules.minimumDays = int(std::clamp<qint64>(rows->int64(2), -1, RentalRules::MaxMinimumDays + 1));
        // Money as the layer holds it: ten-thousandths on either engine.
        rules.lateFactor = Money::fromUnits(rows->int64(3));
        rules.lateFine = Money::fromUnits(rows->int64(4));
        if (const QString fault = rules.fault(); !fault.isEmpty())
            found(QStringLiteral("CalcRule, строка %1: %2").arg(row, fault));
    }
    if (count == 0)
        found(QStringLiteral(
            "CalcRule: нет строки с правилами расчёта (программа считает по правилам по умолчанию)"));
    else if (count > 1)
        found(QStringLiteral("CalcRule: строк с правилами расчёта %1, а должна быть одна").arg(count));
}

// The rules' findings printed with the prefix (up to the limit, the rest counted); one summary
// when any was found, else the line that all is in order.
class Findings
{
public:
    Findings(QTextStream& out, QString prefix) : m_out(out), m_prefix(std::move(prefix)) {}

    void operator()(const QString& text)
    {
        if (m_count == 0)
            m_first = text;
        if (m_count < DatabaseCheck::MaxLines)
            m_out << m_prefix << text << Qt::endl;
        ++m_count;
    }

    void run(SqlConnection& connection, const Rule* begin, const Rule* end)
    {
        for (const Rule* rule = begin; rule != end; ++rule) {
            const std::unique_ptr<SqlStatement> rows = connection.prepare(QString::fromUtf8(rule->sql));
            while (rows->next())
                (*this)(QStringLiteral("%1, строка %2: %3")
                            .arg(QLatin1String(rule->table), rows->text(0),
                                 QString::fromUtf8(rule->fault)
                                     .arg(rows->isNull(1) ? QStringLiteral("пусто") : rows->text(1))));
        }
    }

    QStringList end(const QString& inOrder, const QString& summary)
    {
        if (m_count > DatabaseCheck::MaxLines)
            m_out << m_prefix << "… и ещё " << m_count - DatabaseCheck::MaxLines << Qt::endl;
        if (m_count == 0) {
            m_out << inOrder << Qt::endl;
            return {};
        }
        return {QStringLiteral("%1: %2 (первое: %3)").arg(summary, QString::number(m_count), m_first)};
    }

private:
    QTextStream& m_out;
    QString m_prefix;
    qint64 m_count = 0;
    QString m_first;
};

// A tool's repairs and write-off (schema addition 3), as the program keeps them: a repair has a
// start and ends after it (or has no end yet), the repairs of one tool do not overlap (periods
// that only touch do not), a write-off has its reason.
const Rule ToolLifeRules[] = {
    {"SELECT ObjRprID, Obj FROM ObjRpr WHERE BgnDt IS NULL ORDER BY ObjRprID", "ObjRpr",
     "BgnDt — ремонт инструмента %1 без начала"},
    {"SELECT ObjRprID, EndDt FROM ObjRpr WHERE EndDt IS NOT NULL AND NOT (EndDt > BgnDt) ORDER BY ObjRprID",
     "ObjRpr", "EndDt — ремонт кончается не позже своего начала (%1)"},
    {"SELECT a.ObjRprID, b.ObjRprID FROM ObjRpr a INNER JOIN ObjRpr b ON b.Obj = a.Obj AND b.ObjRprID > "
     "a.ObjRprID WHERE a.BgnDt IS NOT NULL AND b.BgnDt IS NOT NULL AND (b.EndDt IS NULL OR a.BgnDt < "
     "b.EndDt) "
     "AND (a.EndDt IS NULL OR b.BgnDt < a.EndDt) ORDER BY a.ObjRprID, b.ObjRprID",
     "ObjRpr", "ремонт пересекается с другим ремонтом того же инструмента (строка %1)"},
    {"SELECT RntObjID, WrOffDt FROM RntObj WHERE WrOffDt IS NOT NULL AND (WrOffNote IS NULL OR "
     "trim(WrOffNote) "
     "= '') ORDER BY RntObjID",
     "RntObj", "WrOffNote — инструмент списан (%1) без причины"},
};

} // namespace

QStringList checkMoneyRules(SqlConnection& connection, QTextStream& out)
{
    Findings found(out, QStringLiteral("Нарушено правило расчёта: "));
    checkRules(connection, std::ref(found));
    found.run(connection, std::begin(Rules), std::end(Rules));
    return found.end(QStringLiteral("Правила расчёта и платежи: в порядке"),
                     QStringLiteral("Нарушены правила расчёта и платежей"));
}

QStringList checkToolLifeRules(SqlConnection& connection, QTextStream& out)
{
    Findings found(out, QStringLiteral("Нарушено правило ремонтов и списаний: "));
    found.run(connection, std::begin(ToolLifeRules), std::end(ToolLifeRules));
    return found.end(QStringLiteral("Ремонты и списания: в порядке"),
                     QStringLiteral("Нарушены правила ремонтов и списаний"));
}

} // namespace arenda
