#include "Settings.h"

#include "DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace arenda {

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
    s.DBPath = s.AppDir + QStringLiteral("agrstore.db");

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    s.configFile = QDir(configDir).filePath(QStringLiteral("arenda/arenda.conf"));
    if (QFile::exists(s.configFile)) {
        QSettings config(s.configFile, QSettings::IniFormat);
        const QString path = config.value(QStringLiteral("DBPath")).toString();
        if (!path.isEmpty())
            s.DBPath = path;
    }

    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto valueOf = [&](const QString& option) {
            if (i + 1 >= arguments.size())
                throw DatabaseError(QStringLiteral("После %1 нужно указать значение.").arg(option));
            return arguments[++i];
        };
        if (a == QLatin1String("--db")) {
            s.DBPath = valueOf(a);
        } else if (a.startsWith(QLatin1String("--db="))) {
            s.DBPath = a.mid(5);
        } else if (a == QLatin1String("--password-file")) {
            s.DBPassword = readPasswordFile(valueOf(a));
            s.passwordGiven = true;
        } else if (a.startsWith(QLatin1String("--password-file="))) {
            s.DBPassword = readPasswordFile(a.mid(16));
            s.passwordGiven = true;
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            throw DatabaseError(QStringLiteral(
                "Пароль в командной строке не принимается: задайте ARENDA_DB_PASSWORD или --password-file."));
        } else {
            throw DatabaseError(QStringLiteral("Неизвестный параметр: %1").arg(a));
        }
    }
    if (!s.passwordGiven && environmentGiven) {
        s.DBPassword = environmentPassword;
        s.passwordGiven = true;
    }
    return s;
}

} // namespace arenda
