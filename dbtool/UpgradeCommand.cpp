#include "dbtool/UpgradeCommand.h"

#include "base/Secrets.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dbtool/BackupCommands.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"

namespace arenda {

QString olderAdditionsNotice(int additions, const DatabaseLocation& location)
{
    return QStringLiteral(
               "база данных сделана прежней версией программы (версия дополнений %1, эта версия знает "
               "%2). Обновите её командой: arenda-db upgrade %3")
        .arg(additions)
        .arg(KnownAdditions)
        .arg(location.shown());
}

void requireCurrentAdditions(SqlConnection& connection, const DatabaseLocation& location)
{
    int additions = 0;
    try {
        additions = readAdditionsVersion(connection);
    } catch (const DatabaseError& error) {
        throwFailure(QStringLiteral("Не удалось прочитать версию дополнений базы данных"), error);
    }
    if (additions > KnownAdditions)
        throw ToolError(newerAdditionsMessage(additions));
    if (additions < KnownAdditions) {
        QString notice = olderAdditionsNotice(additions, location);
        notice[0] = notice[0].toUpper();
        throw ToolError(notice);
    }
}

int runUpgrade(const DbToolContext& c)
{
    const auto location = DatabaseLocation::of(c.line.path());
    location->requireExisting();
    const QString password = location->password(c, DatabaseLocation::Use::Open,
                                                QStringLiteral("--password-file"), PasswordVariable);
    const auto connection = location->open(password, true);
    if (connection->canBackUp() && connection->isReadOnly() &&
        readAdditionsVersion(*connection) < KnownAdditions)
        throw ToolError(
            QStringLiteral("Базу данных «%1» нельзя изменить (нет права записи в файл или его папку): "
                           "обновить её нельзя. Файл не изменён.")
                .arg(location->shown()));
    const BackupProgress progress = toolProgress(c, QStringLiteral("Резервная копия"));
    UpgradeResult result;
    try {
        result = upgradeDatabase(*connection, location->text(), password, progress);
    } catch (const DatabaseError& error) {
        rethrowInterruption(error);
        throw ToolError(error.message());
    }
    if (!result.upgraded()) {
        c.out << "Обновлять нечего: версия дополнений " << result.to << "." << Qt::endl;
        return 0;
    }
    if (!result.backup.isEmpty())
        c.out << "Резервная копия прежней базы: " << shownPath(result.backup) << Qt::endl;
    c.out << "База данных обновлена до версии дополнений " << result.to << "." << Qt::endl;
    return 0;
}

} // namespace arenda
