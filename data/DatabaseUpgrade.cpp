#include "data/DatabaseUpgrade.h"

#include "base/ProgramPaths.h"
#include "data/Schema.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace arenda {

namespace {

// How often the backup is made again when another program wrote before the upgrade could start.
constexpr int UpgradeTries = 3;

} // namespace

QString newerAdditionsMessage(int additions)
{
    return QStringLiteral(
               "База данных создана более новой версией программы (дополнения %1, эта версия знает "
               "%2). Обновите программу.")
        .arg(additions)
        .arg(KnownAdditions);
}

QString serverNotUpgradedMessage(const QString& address)
{
    return QStringLiteral("База данных на сервере не обновлена для этой версии программы. Обновите её "
                          "командой: arenda-db upgrade %1")
        .arg(address);
}

QString readOnlyNotUpgradedMessage(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    return QStringLiteral(
               "База данных «%1» сделана прежней версией программы и должна быть обновлена, но файл "
               "нельзя изменить: он открыт только для чтения. Откройте её с правом записи, и "
               "программа обновит её сама (или командой: arenda-db upgrade %1).")
        .arg(shown);
}

QString upgradedMessage(const UpgradeResult& result)
{
    return QStringLiteral("База данных обновлена для этой версии программы (версия дополнений %1). Резервная "
                          "копия прежней базы: %2.")
        .arg(result.to)
        .arg(QDir::toNativeSeparators(result.backup));
}

QString upgradeBackupPath(const QString& path, int additions)
{
    const QFileInfo file(path);
    const QString name = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
    const QString stem = QStringLiteral("%1.before-upgrade-%2").arg(name).arg(additions);
    QString candidate = file.dir().filePath(stem + QStringLiteral(".db"));
    for (int n = 2; pathTaken(candidate); ++n)
        candidate = file.dir().filePath(QStringLiteral("%1 (%2).db").arg(stem).arg(n));
    return candidate;
}

UpgradeResult upgradeDatabase(SqlConnection& connection, const QString& path, const QString& password,
                              const BackupProgress& progress)
{
    UpgradeResult result;
    result.from = result.to = readAdditionsVersion(connection);
    if (result.from > KnownAdditions)
        throw DatabaseError(newerAdditionsMessage(result.from));
    if (result.from == KnownAdditions)
        return result;
    const bool file = connection.canBackUp();
    if (file && connection.isReadOnly())
        throw DatabaseError(readOnlyNotUpgradedMessage(path));
    try {
        for (int attempt = 1;; ++attempt) {
            // The engine copies a file outside a write transaction: the backup first, then the
            // write lock, under which the file must still be as it was copied.
            if (file) {
                result.backup = upgradeBackupPath(path, result.from);
                writeBackup(connection, result.backup, password, progress);
            }
            bool stale = false;
            {
                WriteTransaction transaction(connection);
                // Another program that wrote in between makes that backup not of what is upgraded.
                stale = file && connection.changedSinceBackUp();
                if (!stale) {
                    // Read again under the lock: another program may have upgraded it meanwhile.
                    result.to = readAdditionsVersion(connection);
                    if (result.to != result.from)
                        throw DatabaseError(QStringLiteral("её обновила другая программа."));
                    applyAdditions(connection, result.from);
                    transaction.commit();
                }
            }
            if (!stale)
                break;
            QFile::remove(result.backup);
            result.backup.clear();
            if (attempt >= UpgradeTries)
                throw DatabaseError(QStringLiteral("базу данных всё время меняет другая программа."));
        }
    } catch (const DatabaseError& error) {
        if (error.reason() == DatabaseError::Reason::Interrupted)
            throw;
        QString text =
            QStringLiteral("Не удалось обновить базу данных для этой версии программы: %1 База данных "
                           "не изменена.")
                .arg(error.message());
        if (!result.backup.isEmpty() && pathTaken(result.backup))
            text += QStringLiteral(" Резервная копия: %1.").arg(QDir::toNativeSeparators(result.backup));
        throw DatabaseError(text);
    }
    result.to = KnownAdditions;
    return result;
}

} // namespace arenda
