#include "dbtool/EngineReasons.h"

#include "dataset/Connection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/Interruption.h"
#include "dbtool/ToolError.h"

#include <QFile>

#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

namespace arenda {

QString engineReason(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_CORRUPT:
        return QStringLiteral("файл базы данных повреждён");
    case SQLITE_NOTADB:
        return QStringLiteral("неверный пароль или файл не является базой данных «Аренда»");
    case SQLITE_FULL:
        return QStringLiteral("на диске не хватает места");
    case SQLITE_READONLY:
        return QStringLiteral("файл базы данных или его папка доступны только для чтения");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("база данных занята другой программой");
    case SQLITE_CANTOPEN:
        return QStringLiteral("файл не удаётся открыть: его нет, нет прав на него или на его папку");
    case SQLITE_PERM:
        return QStringLiteral("нет прав доступа к файлу базы данных");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения или записи на диске");
    case SQLITE_NOMEM:
        return QStringLiteral("не хватает памяти");
    case SQLITE_INTERRUPT:
        return QStringLiteral("прервано");
    default:
        return QString();
    }
}

QString engineFailure(int resultCode, const QString& engineText)
{
    const QString reason = engineReason(resultCode);
    if (reason.isEmpty())
        return engineText;
    if (engineText.isEmpty())
        return reason;
    return QStringLiteral("%1 (%2)").arg(reason, engineText);
}

bool isInterruption(int resultCode)
{
    return (resultCode & 0xff) == SQLITE_INTERRUPT;
}

void throwEngineFailure(const QString& what, int resultCode, const QString& engineText)
{
    if (isInterruption(resultCode))
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
    throw ToolError(QStringLiteral("%1: %2").arg(what, engineFailure(resultCode, engineText)));
}

int lastResultCode(const Connection& connection)
{
    return connection.isConnected() ? sqlite3_extended_errcode(connection.handle()) : 0;
}

QString lastEngineText(const Connection& connection)
{
    return connection.isConnected() ? QString::fromUtf8(sqlite3_errmsg(connection.handle())) : QString();
}

int probeOpen(const QString& path, const QString& password, QString* engineText)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        QByteArray key = password.toUtf8();
        rc = sqlite3_key(db, key.constData(), int(key.size()));
        key.fill('\0');
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (engineText)
        *engineText = rc == SQLITE_OK ? QString()
                      : db            ? QString::fromUtf8(sqlite3_errmsg(db))
                                      : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(db);
    return rc;
}

namespace {

int stopWhenInterrupted(void*)
{
    return Interruption::requested() ? 1 : 0;
}

} // namespace

void rethrowInterruption(const DatabaseError& error)
{
    if (error.reason() == DatabaseError::Reason::Interrupted)
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
}

void interruptOnSignal(Connection& connection)
{
    if (connection.isConnected())
        sqlite3_progress_handler(connection.handle(), 1000, &stopWhenInterrupted, nullptr);
}

} // namespace arenda
