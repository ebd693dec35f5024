#include "data/THZQuery.h"

#include "base/Dialogs.h"
#include "data/rstr.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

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
                  db->reason() == DatabaseError::Reason::ServerSilent ||
                  db->reason() == DatabaseError::Reason::Unreachable);
}

// Whether the error says only that another program held the database longer than the wait.
bool busy(const std::exception& e)
{
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    return db && db->reason() == DatabaseError::Reason::Busy;
}

// A write the database refused: what to tell the user, whether the server is out of reach, and
// whether the database was only busy.
struct Refusal
{
    QString message;
    bool connectionLost = false;
    bool busy = false;
};

// Runs a write; the refusal it raised, if any, caught so that it is handled outside the handler.
template <typename Write> std::optional<Refusal> refusalOf(Write&& write)
{
    try {
        write();
    } catch (const std::exception& e) {
        return Refusal{messageOf(e), lostServer(e), busy(e)};
    }
    return std::nullopt;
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

void THZQuery::writeWithCompanion()
{
    if (!afterWrite || !connection()) {
        Dataset::InternalPost();
        return;
    }
    WriteTransaction transaction(*connection());
    Dataset::InternalPost();
    afterWrite(*this);
    transaction.commit();
}

void THZQuery::InternalPost()
{
    if (!m_guarded) {
        writeWithCompanion();
        return;
    }
    const std::optional<Refusal> refusal = refusalOf([this] { writeWithCompanion(); });
    if (!refusal || !isActive())
        return;
    ++m_refusedWrites;
    reportFailure(refusal->message);
    if (refusal->busy) {
        // Another program held the database: nothing was written and nobody changed the row, so
        // the edit stays pending with what the user typed, for the next save to try again. The
        // save that was asked for ends here, without a word more.
        throw SilentAbort();
    }
    // Reported and undone outside the handler: the rows are read again as the database has
    // them, once the failed write has let go of the file.
    cancel();
    readAgain(false, refusal->connectionLost);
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
    const std::optional<Refusal> refusal = refusalOf([this] { Dataset::InternalDelete(); });
    if (!refusal || !isActive())
        return;
    ++m_refusedWrites;
    reportFailure(refusal->message);
    readAgain(true, refusal->connectionLost);
    if (isActive() && keyValue.isValid())
        locate(keyName, keyValue);
}

} // namespace arenda
