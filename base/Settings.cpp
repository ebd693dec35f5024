#include "base/Settings.h"

#include "base/CommandLineOptions.h"
#include "base/ProgramPaths.h"
#include "dataset/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace arenda {

namespace {

const QString DbOption = QStringLiteral("--db");
const QString PasswordFileOption = QStringLiteral("--password-file");

} // namespace

namespace {

QString configFilePath()
{
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configDir).filePath(QStringLiteral("arenda/arenda.conf"));
}

int timeoutIn(const QSettings& config)
{
    bool ok = false;
    const int seconds = config.value(QStringLiteral("DBTimeout")).toInt(&ok);
    return ok && seconds > 0 ? seconds : Settings::DefaultDBTimeout;
}

int keepIn(const QSettings& config)
{
    bool ok = false;
    const int keep = config.value(QStringLiteral("BackupKeep")).toInt(&ok);
    return ok && keep > 0 ? keep : Settings::DefaultBackupKeep;
}

} // namespace

QString configuredBackupDir()
{
    const QString file = configFilePath();
    if (!QFile::exists(file))
        return QString();
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("BackupDir")).toString();
}

int configuredBackupKeep()
{
    const QString file = configFilePath();
    if (!QFile::exists(file))
        return Settings::DefaultBackupKeep;
    return keepIn(QSettings(file, QSettings::IniFormat));
}

int configuredDBTimeout()
{
    const QString file = configFilePath();
    if (!QFile::exists(file))
        return Settings::DefaultDBTimeout;
    return timeoutIn(QSettings(file, QSettings::IniFormat));
}

QString configurationFile()
{
    const QString& read = settings().configFile;
    return read.isEmpty() ? configFilePath() : read;
}

QString operatingSystemUser()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

Settings& settings()
{
    static Settings s;
    return s;
}

Settings loadSettings(const QString& appDir, const QStringList& arguments)
{
    Settings s;
    // Out of the environment before anything can fail, so that no child process inherits it.
    bool environmentGiven = false;
    const QString environmentPassword = takeEnvironmentVariable(PasswordVariable, &environmentGiven);
    s.AppDir = appDir.endsWith(QLatin1Char('/')) ? appDir : appDir + QLatin1Char('/');
    s.DBPath = defaultDatabasePath(s.AppDir);
    s.Desk = QSysInfo::machineHostName();
    s.User = operatingSystemUser();

    s.configFile = configFilePath();
    if (QFile::exists(s.configFile)) {
        QSettings config(s.configFile, QSettings::IniFormat);
        const QString path = config.value(QStringLiteral("DBPath")).toString();
        if (!path.isEmpty()) {
            s.DBPath = path;
            s.DBPathNamed = true;
        }
        s.DBTimeout = timeoutIn(config);
        s.BackupDir = config.value(QStringLiteral("BackupDir")).toString();
        s.BackupKeep = keepIn(config);
        if (const QString desk = config.value(QStringLiteral("Desk")).toString().trimmed(); !desk.isEmpty())
            s.Desk = desk.left(255);
    }

    try {
        const CommandLineOptions line(arguments, {DbOption, PasswordFileOption}, {});
        if (!line.positional().isEmpty())
            throw CommandLineError(QStringLiteral("Лишний аргумент: %1").arg(line.positional().constFirst()));
        if (line.has(DbOption)) {
            s.DBPath = line.value(DbOption);
            s.DBPathNamed = true;
        }
        if (line.has(PasswordFileOption)) {
            s.DBPassword = readPasswordFile(line.value(PasswordFileOption));
            s.passwordGiven = true;
        }
    } catch (const CommandLineError& error) {
        throw DatabaseError(error.message());
    }
    if (!s.passwordGiven && environmentGiven) {
        s.DBPassword = environmentPassword;
        s.passwordGiven = true;
    }
    return s;
}

} // namespace arenda
