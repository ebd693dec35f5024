#include "dbtool/RulesCheck.h"

#include "data/RentalRules.h"
#include "dataset/SqlConnection.h"
#include "dbtool/DatabaseCheck.h"

#include <algorithm>
#include <functional>
#include <memory>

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

} // namespace

QStringList checkMoneyRules(SqlConnection& connection, QTextStream& out)
{
    const QString prefix = QStringLiteral("Нарушено правило расчёта: ");
    qint64 count = 0;
    QString first;
    const auto found = [&](const QString& text) {
        if (count == 0)
            first = text;
        if (count < DatabaseCheck::MaxLines)
            out << prefix << text << Qt::endl;
        ++count;
    };
    checkRules(connection, found);
    for (const Rule& rule : Rules) {
        const std::unique_ptr<SqlStatement> rows = connection.prepare(QString::fromUtf8(rule.sql));
        while (rows->next())
            found(QStringLiteral("%1, строка %2: %3")
                      .arg(QLatin1String(rule.table), rows->text(0),
                           QString::fromUtf8(rule.fault)
                               .arg(rows->isNull(1) ? QStringLiteral("пусто") : rows->text(1))));
    }
    if (count > DatabaseCheck::MaxLines)
        out << prefix << "… и ещё " << count - DatabaseCheck::MaxLines << Qt::endl;
    if (count == 0) {
        out << "Правила расчёта и платежи: в порядке" << Qt::endl;
        return {};
    }
    return {QStringLiteral("Нарушены правила расчёта и платежей: %1 (первое: %2)").arg(count).arg(first)};
}

} // namespace arenda
