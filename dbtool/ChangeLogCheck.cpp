#include "dbtool/ChangeLogCheck.h"

#include "data/ChangeLog.h"
#include "dataset/SqlConnection.h"
#include "dbtool/DatabaseCheck.h"

namespace arenda {

namespace {

// What is wrong with a row of the log; empty when nothing is.
QString faultOf(const ChangeLog::Entry& entry)
{
    if (!entry.moment.isValid())
        return QStringLiteral("нет момента изменения");
    if (!ChangeLog::loggedTables().contains(entry.table))
        return QStringLiteral("таблица «%1» не из программы").arg(entry.table);
    if (!ChangeLog::decode(entry.operation, entry.changes))
        return QStringLiteral("поля изменения не читаются");
    return QString();
}

} // namespace

std::optional<QString> checkChangeLog(SqlConnection& connection, QTextStream& out)
{
    if (!ChangeLog::exists(connection))
        return std::nullopt;
    qint64 faults = 0;
    QString first;
    // In slices by key, so that a log of millions of rows is never held whole.
    constexpr int Slice = 10000;
    for (qint64 position = 0;;) {
        const std::vector<ChangeLog::Entry> entries = ChangeLog::since(connection, position, Slice);
        if (entries.empty())
            break;
        for (const ChangeLog::Entry& entry : entries) {
            const QString fault = faultOf(entry);
            if (fault.isEmpty())
                continue;
            const QString line = QStringLiteral("строка %1: %2").arg(entry.id).arg(fault);
            if (faults < DatabaseCheck::MaxLines)
                out << "Журнал изменений: " << line << Qt::endl;
            if (faults++ == 0)
                first = line;
        }
        position = entries.back().id;
    }
    if (faults == 0) {
        out << "Журнал изменений: в порядке" << Qt::endl;
        return std::nullopt;
    }
    return QStringLiteral("Журнал изменений: неверных строк %1 (первая: %2)").arg(faults).arg(first);
}

} // namespace arenda
