#include "base/ProgramPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace arenda {

bool pathTaken(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

namespace {

QString withSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString installedDataDir(const QString& appDir)
{
    return withSeparator(QDir::cleanPath(withSeparator(appDir) + QStringLiteral(ARENDA_DATA_FROM_BIN)));
}

QString templatePath(const QString& appDir, const QString& fileName)
{
    const QString beside = withSeparator(appDir) + fileName;
    if (QFileInfo(beside).isFile())
        return beside;
    // Where an installed program's template belongs: the path its absence is reported with.
    return installedDataDir(appDir) + fileName;
}

bool keepsDataBesideProgram(const QString& appDir)
{
    const QFileInfo folder(appDir);
    return folder.isDir() && folder.isWritable() &&
           QFileInfo(withSeparator(appDir) + QLatin1String(TemplateFileName)).isFile();
}

QString defaultDatabasePath(const QString& appDir)
{
    if (keepsDataBesideProgram(appDir))
        return withSeparator(appDir) + QLatin1String(DatabaseFileName);
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return withSeparator(appDir) + QLatin1String(DatabaseFileName);
    return QDir(dataHome).filePath(QStringLiteral("arenda/") + QLatin1String(DatabaseFileName));
}

} // namespace arenda
