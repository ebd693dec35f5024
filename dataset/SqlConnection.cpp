#include "dataset/SqlConnection.h"

#include <QCoreApplication>
#include <QThread>

namespace arenda {

namespace {

// A local static is set up on first use, whatever the order of other statics.
SqlConnection::BusyHook& busyHook()
{
    static SqlConnection::BusyHook hook;
    return hook;
}

SqlConnection::WaitHook& waitHook()
{
    static SqlConnection::WaitHook hook;
    return hook;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SqlStatement

SqlStatement::BoundKind SqlStatement::boundKind(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return BoundKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return BoundKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return BoundKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return BoundKind::Real;
    case QMetaType::QByteArray:
        return BoundKind::Bytes;
    case QMetaType::QDateTime:
        return BoundKind::DateTime;
    default:
        return BoundKind::Text;
    }
}

void SqlStatement::bind(const QString& name, const QVariant& value)
{
    const QStringList names = parameterNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            bindAt(i + 1, value);
}

void SqlStatement::exec()
{
    BusyScope busy;
    while (next()) {
    }
}

// ---------------------------------------------------------------------------------------------
// SqlConnection

void SqlConnection::changePassword(const QString& newPassword)
{
    Q_UNUSED(newPassword);
    throw DatabaseError(QStringLiteral("Пароль этой базы данных меняют средствами её сервера."));
}

void SqlConnection::lockExclusively()
{
    throw DatabaseError(QStringLiteral("Эту базу данных нельзя занять одной программой."));
}

void SqlConnection::backUp(const QString& path, const CopyProgress& progress)
{
    Q_UNUSED(path);
    Q_UNUSED(progress);
    throw DatabaseError(QStringLiteral("Резервную копию этой базы данных делают средствами её сервера."));
}

QVariant SqlConnection::scalar(const QString& sql)
{
    BusyScope busy;
    const std::unique_ptr<SqlStatement> st = prepare(sql);
    if (!st->next())
        return QVariant();
    return st->value(0);
}

QStringList SqlConnection::texts(const QString& sql)
{
    BusyScope busy;
    const std::unique_ptr<SqlStatement> st = prepare(sql);
    QStringList values;
    while (st->next())
        values << st->text(0);
    return values;
}

void SqlConnection::setBusyHook(BusyHook hook)
{
    busyHook() = std::move(hook);
}

namespace {

// The hooks serve the thread of the program's windows; a connection read on another thread (a
// helper that reads side by side, a backup's check) tells nothing.
bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

} // namespace

void SqlConnection::notifyBusy(bool busy)
{
    if (busyHook() && onMainThread())
        busyHook()(busy);
}

void SqlConnection::setWaitHook(WaitHook hook)
{
    waitHook() = std::move(hook);
}

void SqlConnection::notifyWaiting(bool waiting)
{
    if (waitHook() && onMainThread())
        waitHook()(waiting);
}

// ---------------------------------------------------------------------------------------------
// WriteTransaction

WriteTransaction::WriteTransaction(SqlConnection& connection) : m_connection(connection)
{
    if (connection.inTransaction())
        return; // joins the transaction that is already open
    connection.beginWriteTransaction();
    m_own = true;
}

WriteTransaction::~WriteTransaction()
{
    // An engine that met a full disk or a lost connection has ended the transaction itself: a
    // rollback would only fail and hide why.
    if (!m_own || !m_connection.inTransaction())
        return;
    try {
        m_connection.rollback();
    } catch (const DatabaseError&) {
        // The engine has already rolled the transaction back.
    }
}

void WriteTransaction::commit()
{
    if (!m_own)
        return;
    // Cleared first so that the destructor does not roll back again; a failed commit is rolled
    // back below and its own error rethrown.
    m_own = false;
    try {
        m_connection.commit();
    } catch (...) {
        if (m_connection.inTransaction()) {
            try {
                m_connection.rollback();
            } catch (const DatabaseError&) {
            }
        }
        throw;
    }
}

} // namespace arenda
