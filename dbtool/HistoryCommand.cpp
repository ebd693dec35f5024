#include "dbtool/HistoryCommand.h"

#include "base/Secrets.h"
#include "data/ChangeHistory.h"
#include "data/ChangeLog.h"
#include "data/Schema.h"
#include "dataset/SqlConnection.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/ToolError.h"

namespace arenda {

int runHistory(const DbToolContext& c)
{
    const QString table = c.line.value(QStringLiteral("--table"));
    if (c.line.has(QStringLiteral("--table")) && !ChangeLog::loggedTables().contains(table))
        throw ToolError(QStringLiteral("Неизвестная таблица: %1 (таблицы журнала: %2).")
                            .arg(table, ChangeLog::loggedTables().join(QLatin1String(", "))),
                        ToolError::Usage);
    std::optional<qint64> key;
    if (c.line.has(QStringLiteral("--key"))) {
        bool ok = false;
        key = c.line.value(QStringLiteral("--key")).toLongLong(&ok);
        if (!ok)
            throw ToolError(QStringLiteral("Параметр --key должен быть целым числом."), ToolError::Usage);
    }
    const auto location = DatabaseLocation::of(c.line.path());
    location->requireExisting();
    const QString password = location->password(c, DatabaseLocation::Use::Open,
                                                QStringLiteral("--password-file"), PasswordVariable);
    const auto connection = location->open(password, true);
    if (!ChangeLog::exists(*connection))
        throw ToolError(QStringLiteral("В базе данных нет журнала изменений (версия дополнений %1): её "
                                       "обновляет команда arenda-db upgrade.")
                            .arg(readAdditionsVersion(*connection)));
    ChangeHistory history(*connection);
    qint64 lines = 0;
    for (const ChangeHistory::Line& line : history.lines(ChangeLog::select(*connection, table, key))) {
        c.out << ChangeHistory::lineText(line) << Qt::endl;
        ++lines;
    }
    if (lines == 0)
        c.out << "Изменений нет." << Qt::endl;
    return 0;
}

} // namespace arenda
