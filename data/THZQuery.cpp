#include "data/THZQuery.h"

#include "data/Dialogs.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"

#include <optional>

namespace arenda {

namespace {

QString messageOf(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

// Whether the error says that the server cannot be reached (any more).
bool lostServer(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    return db && (db->reason() == DatabaseError::Reason::ConnectionLost ||
                  db->reason() == DatabaseError::Reason::Unreachable);
}

} // namespace

void THZQuery::reportFailure(const QString& message)
{
    hideWaitCompletely();
    showMessage(MessageType::Warning,
                rstr::rs015() + QLatin1Char('\r') + name() + QStringLiteral(": ") + message);
}

void THZQuery::readAgain(bool reopen, bool connectionLost)
{
    std::optional<QString> failure;
    try {
        if (reopen && !connectionLost) {
            close();
            open();
        } else {
            refresh();
        }
    } catch (const std::exception& e) {
        if (!(connectionLost && lostServer(e)))
            failure = messageOf(e);
    }
    if (failure) {
        hideWaitCompletely();
        showMessage(MessageType::Warning, QStringLiteral("Не удалось перечитать данные.") +
                                              QLatin1Char('\r') + name() + QStringLiteral(": ") + *failure);
    }
}

void THZQuery::InternalPost()
{
    if (!m_guarded) {
        Dataset::InternalPost();
        return;
    }
    std::optional<QString> failure;
    bool connectionLost = false;
    try {
        Dataset::InternalPost();
    } catch (const std::exception& e) {
        failure = messageOf(e);
        connectionLost = lostServer(e);
    }
    if (!failure || !isActive())
        return;
    // Reported and undone outside the handler: the rows are read again as the database has
    // them, once the failed write has let go of the file.
    ++m_refusedWrites;
    reportFailure(*failure);
    cancel();
    readAgain(false, connectionLost);
}

void THZQuery::InternalDelete()
{
    if (!m_guarded) {
        Dataset::InternalDelete();
        return;
    }
    // The row the user tried to delete is still there after a refusal: it stays current.
    const Field* key = keyField();
    const QVariant keyValue = key ? key->value() : QVariant();
    const QString keyName = key ? key->fieldName() : QString();
    std::optional<QString> failure;
    bool connectionLost = false;
    try {
        Dataset::InternalDelete();
    } catch (const std::exception& e) {
        failure = messageOf(e);
        connectionLost = lostServer(e);
    }
    if (!failure || !isActive())
        return;
    ++m_refusedWrites;
    reportFailure(*failure);
    readAgain(true, connectionLost);
    if (isActive() && keyValue.isValid())
        locate(keyName, keyValue);
}

} // namespace arenda
