#include "THZQuery.h"

#include "DatabaseError.h"
#include "Dialogs.h"
#include "rstr.h"

namespace arenda {

namespace {

QString messageOf(const std::exception& e)
{
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e))
        return db->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void THZQuery::reportFailure(const QString& message)
{
    ++m_refusedWrites;
    hideWaitCompletely();
    showMessage(MessageType::Warning,
                rstr::rs015() + QLatin1Char('\r') + name() + QStringLiteral(": ") + message);
}

void THZQuery::InternalPost()
{
    if (!m_guarded) {
        Dataset::InternalPost();
        return;
    }
    try {
        Dataset::InternalPost();
    } catch (const std::exception& e) {
        if (isActive()) {
            reportFailure(messageOf(e));
            cancel();
            refresh();
        }
    }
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
    try {
        Dataset::InternalDelete();
    } catch (const std::exception& e) {
        if (isActive()) {
            reportFailure(messageOf(e));
            close();
            open();
            if (keyValue.isValid())
                locate(keyName, keyValue);
        }
    }
}

void THZTable::setTableName(const QString& table)
{
    setSql(QStringLiteral("SELECT * FROM %1").arg(table));
}

} // namespace arenda
