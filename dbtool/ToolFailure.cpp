#include "dbtool/ToolFailure.h"

#include "dataset/DatabaseError.h"
#include "dbtool/ToolError.h"

#include <QDir>

namespace arenda {

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString failureReason(const DatabaseError& error)
{
    if (error.resultCode() == 0)
        return oneLine(error.endingMessage());
    const QString reason = DatabaseError::clause(error.reason());
    const QString engineText = oneLine(error.engineText());
    if (reason.isEmpty())
        return engineText.isEmpty() ? oneLine(error.message()) : engineText;
    if (engineText.isEmpty())
        return reason;
    return QStringLiteral("%1 (%2)").arg(reason, engineText);
}

void throwFailure(const QString& what, const DatabaseError& error)
{
    rethrowInterruption(error);
    throw ToolError(QStringLiteral("%1: %2").arg(what, failureReason(error)));
}

void rethrowInterruption(const DatabaseError& error)
{
    if (error.reason() == DatabaseError::Reason::Interrupted)
        throw ToolError(QStringLiteral("Прервано."), ToolError::Interrupted);
}

} // namespace arenda
