#include "base/Settings.h"

#include "base/CommandLineOptions.h"
#include "base/ProgramPaths.h"
#include "dataset/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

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

} // namespace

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

    s.configFile = configFilePath();
    if (QFile::exists(s.configFile)) {
        QSettings config(s.configFile, QSettings::IniFormat);
        const QString path = config.value(QStringLiteral("DBPath")).toString();
        if (!path.isEmpty()) {
            s.DBPath = path;
            s.DBPathNamed = true;
        }
        s.DBTimeout = timeoutIn(config);
        const QString desk = config.value(QStringLiteral("Desk")).toString().trimmed();
        if (!desk.isEmpty())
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
