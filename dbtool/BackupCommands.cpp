#include "dbtool/BackupCommands.h"

#include "base/Secrets.h"
#include "base/Settings.h"
#include "data/BackupFolder.h"
#include "data/DatabaseBackup.h"
#include "data/DatabaseCopy.h"
#include "data/DatabaseCreation.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/Interruption.h"
#include "dbtool/PasswordInput.h"
#include "dbtool/TableReport.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"
#include "dbtool/UpgradeCommand.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

namespace arenda {

namespace {

const QString PasswordFile = QStringLiteral("--password-file");
const QString TargetPasswordFile = QStringLiteral("--target-password-file");
const QString KeepOption = QStringLiteral("--keep");
// A work that ends sooner tells no progress.
constexpr qint64 ProgressAfterMs = 1000;

} // namespace

BackupProgress toolProgress(const DbToolContext& c, const QString& stage)
{
    BackupProgress progress;
    progress.stopRequested = &Interruption::requested;
    struct Told
    {
        QElapsedTimer clock;
        int quarter = -1;
    };
    auto told = std::make_shared<Told>();
    told->clock.start();
    progress.report = [&c, stage, told](int percent) {
        if (told->clock.elapsed() >= ProgressAfterMs && percent / 25 > told->quarter) {
            told->quarter = percent / 25;
            c.err << stage << ": " << percent << "%" << Qt::endl;
        }
    };
    return progress;
}

namespace {

// A DatabaseError of the work as the tool's error: a signal as "Прервано.".
[[noreturn]] void fail(const DatabaseError& error)
{
    rethrowInterruption(error);
    throw ToolError(oneLine(error.message()));
}

int keptBackups(const DbToolContext& c)
{
    if (!c.line.has(KeepOption))
        return configuredBackupKeep();
    bool ok = false;
    const int keep = c.line.value(KeepOption).toInt(&ok);
    if (!ok || keep < 1)
        throw ToolError(QStringLiteral("Параметр --keep должен быть целым числом не меньше 1."),
                        ToolError::Usage);
    return keep;
}

} // namespace

int runBackup(const DbToolContext& c)
{
    const QStringList arguments = c.line.positional();
    if (arguments.isEmpty() || arguments.size() > 2)
        throw ToolError(QStringLiteral("Укажите базу данных, копию которой сделать (файл или адрес сервера "
                                       "postgresql://…), и, если нужно, папку для копий."),
                        ToolError::Usage);
    const int keep = keptBackups(c);
    const auto source = DatabaseLocation::of(arguments[0]);
    source->requireExisting();
    const BackupFolder folder =
        BackupFolder::of(arguments[0], arguments.size() > 1 ? arguments[1] : configuredBackupDir());
    const QString password = source->password(c, DatabaseLocation::Use::Open, PasswordFile, PasswordVariable);
    const auto from = source->open(password, true);
    // A file is copied by its engine whatever its additions; a server's tables into the
    // program's, which must be the same.
    if (!from->canBackUp())
        requireCurrentAdditions(*from, *source);
    else if (const int additions = readAdditionsVersion(*from); additions > KnownAdditions)
        throw ToolError(newerAdditionsMessage(additions));
    // The file's own key; a server's tables go into a file under a password chosen for it.
    const QString key = from->canBackUp()
                            ? password
                            : c.passwords.chosen(c.line, TargetPasswordFile, TargetPasswordVariable,
                                                 QStringLiteral("Пароль файла резервной копии: "));
    try {
        makeFolder(folder.folder());
    } catch (const DatabaseError& error) {
        throw ToolError(error.message());
    }
    BackupResult result;
    try {
        result = writeBackup(*from, folder.pathFor(QDateTime::currentDateTime()), key,
                             toolProgress(c, QStringLiteral("Резервная копия")));
    } catch (const DatabaseError& error) {
        fail(error);
    }
    reportTables(c.out, result.tables);
    c.out << "Резервная копия сделана: " << shownPath(result.path) << Qt::endl;
    for (const QString& removed : folder.prune(keep))
        c.out << "Удалена старая резервная копия: " << shownPath(removed) << Qt::endl;
    return 0;
}

int runRestore(const DbToolContext& c)
{
    const QStringList arguments = c.line.positional();
    if (arguments.size() != 2)
        throw ToolError(QStringLiteral("Укажите файл резервной копии и новую базу данных, в которую её "
                                       "восстановить (файл или адрес сервера postgresql://…)."),
                        ToolError::Usage);
    const QString& backupPath = arguments[0];
    if (DatabaseConnection::isServerAddress(backupPath))
        throw ToolError(QStringLiteral("Резервная копия — это файл: укажите его путь."), ToolError::Usage);
    requireDatabaseFile(backupPath);
    const auto target = DatabaseLocation::of(arguments[1]);
    target->prepareNew(c.out);
    const QString password = c.passwords.existing(c.line, PasswordFile, PasswordVariable,
                                                  QStringLiteral("Пароль резервной копии: "));
    std::unique_ptr<SqlConnection> backup;
    try {
        backup = openCheckedBackup(backupPath, password, toolProgress(c, QStringLiteral("Проверка копии")));
        backup->setInterruption(&Interruption::requested);
    } catch (const DatabaseError& error) {
        fail(error);
    }
    std::vector<DatabaseCopy::TableResult> results;
    if (target->canChangePassword()) {
        // A file: the engine copies the backup under its own key, and the copy is compared with it.
        QStringList folders;
        try {
            folders = makeFolder(QFileInfo(target->text()).absolutePath());
            results = writeBackup(*backup, target->text(), password,
                                  toolProgress(c, QStringLiteral("Восстановление")))
                          .tables;
        } catch (const DatabaseError& error) {
            removeFolders(folders);
            fail(error);
        }
    } else {
        // A server: the backup's tables into the program's, made in one transaction, as copy does.
        requireCurrentAdditions(*backup, *DatabaseLocation::of(backupPath));
        const QString serverPassword = target->password(c, DatabaseLocation::Use::CopyTarget,
                                                        TargetPasswordFile, TargetPasswordVariable);
        DatabaseLocation::Contents contents;
        contents.fill = [&](SqlConnection& to) { DatabaseCopy::copy(*backup, to); };
        contents.refusal = QStringLiteral("восстанавливать можно");
        const std::unique_ptr<NewDatabase> copy = target->create(serverPassword, contents);
        try {
            results = DatabaseCopy::verify(*backup, copy->connection());
        } catch (const DatabaseError& error) {
            const QString removed = copy->remove();
            rethrowInterruption(error);
            throw ToolError(
                QStringLiteral("Не удалось сверить восстановленную базу данных с резервной копией: %1 %2")
                    .arg(error.endingMessage(), removed));
        }
        if (!reportTables(c.out, results))
            throw ToolError(QStringLiteral("Восстановленная база данных не совпадает с резервной копией. %1")
                                .arg(copy->remove()));
    }
    if (target->canChangePassword())
        reportTables(c.out, results);
    c.out << "База данных восстановлена из резервной копии " << shownPath(backupPath) << ": "
          << target->shown() << Qt::endl;
    return 0;
}

} // namespace arenda
