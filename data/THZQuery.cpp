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
    try {
        Dataset::InternalDelete();
    } catch (const std::exception& e) {
        if (isActive()) {
            reportFailure(messageOf(e));
            close();
            open();
        }
    }
}

void THZTable::setTableName(const QString& table)
{
    setSql(QStringLiteral("SELECT * FROM %1").arg(table));
}

} // namespace arenda
