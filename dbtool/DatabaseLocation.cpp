#include "dbtool/DatabaseLocation.h"

#include "base/Settings.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/CommandLine.h"
#include "dbtool/DatabaseFile.h"
#include "dbtool/DbToolContext.h"
#include "dbtool/Interruption.h"
#include "dbtool/PasswordInput.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace arenda {

namespace {

// ----- a file --------------------------------------------------------------------------------

class NewFile : public NewDatabase
{
public:
    NewFile(QString path, QString password, QStringList folders)
        : m_path(std::move(path)), m_password(std::move(password)), m_folders(std::move(folders))
    {}

    SqlConnection& connection() override
    {
        if (!m_connection)
            m_connection = openDatabaseFile(m_path, m_password, true);
        return *m_connection;
    }
    QString remove() override
    {
        m_connection.reset();
        return removeDatabaseFile(m_path, m_folders);
    }

private:
    QString m_path;
    QString m_password;
    QStringList m_folders;
    std::unique_ptr<SqlConnection> m_connection;
};

// A database file: opened only when it is a regular file with data, made new under a temporary
// name and a password of its own, never over anything that stands at the path.
class FileLocation : public DatabaseLocation
{
public:
    explicit FileLocation(const QString& path) : DatabaseLocation(path) {}

    QString shown() const override { return shownPath(text()); }
    void requireExisting() const override { requireDatabaseFile(text()); }
    void prepareNew(QTextStream& out) const override
    {
        refuseExistingFile(text());
        for (const QString& file : removeCreationLeftovers(text()))
            out << "Удалён файл, оставшийся от прерванного запуска arenda-db: " << shownPath(file)
                << Qt::endl;
    }
    QString password(const DbToolContext& c, Use use, const QString& fileOption,
                     const char* variable) const override
    {
        switch (use) {
        case Use::Open:
            return c.passwords.existing(c.line, fileOption, variable, QStringLiteral("Пароль: "));
        case Use::CopySource:
            return c.passwords.existing(c.line, fileOption, variable,
                                        QStringLiteral("Пароль базы данных, которую копировать: "));
        case Use::New:
            return c.passwords.chosen(c.line, fileOption, variable, QStringLiteral("Пароль: "));
        case Use::CopyTarget:
            return c.passwords.chosen(c.line, fileOption, variable,
                                      QStringLiteral("Пароль новой базы данных: "));
        }
        return QString();
    }
    std::unique_ptr<SqlConnection> open(const QString& password, bool checkVersion) const override
    {
        return openDatabaseFile(text(), password, checkVersion);
    }
    std::unique_ptr<NewDatabase> create(const QString& password, const Contents& contents) const override
    {
        const QStringList folders = createDatabaseFile(text(), password, contents.fill);
        return std::make_unique<NewFile>(text(), password, folders);
    }
    QString createdMessage() const override { return QStringLiteral("Создана база данных: ") + shown(); }
};

// ----- a server ------------------------------------------------------------------------------

class NewServerTables : public NewDatabase
{
public:
    explicit NewServerTables(std::unique_ptr<SqlConnection> connection) : m_connection(std::move(connection))
    {}

    SqlConnection& connection() override { return *m_connection; }
    QString remove() override
    {
        try {
            dropSchema(*m_connection);
            m_connection.reset();
            return QStringLiteral("Таблицы, созданные на сервере, удалены.");
        } catch (const DatabaseError& error) {
            return QStringLiteral("Удалить таблицы, созданные на сервере, не удалось: %1 Удалите их сами.")
                .arg(error.endingMessage());
        }
    }

private:
    std::unique_ptr<SqlConnection> m_connection;
};

// A database on a server: it exists already (the server's administrator made it), its password
// is the role's, and a new database of the program is its tables, made in one transaction. The
// address is never shown before the server took it: one that holds a password is refused
// without repeating it.
class ServerLocation : public DatabaseLocation
{
public:
    explicit ServerLocation(const QString& uri) : DatabaseLocation(uri) {}

    QString shown() const override { return text(); }
    void requireExisting() const override {}
    void prepareNew(QTextStream& out) const override { Q_UNUSED(out); }
    QString password(const DbToolContext& c, Use use, const QString& fileOption,
                     const char* variable) const override
    {
        QString prompt = QStringLiteral("Пароль роли на сервере: ");
        if (use == Use::CopySource)
            prompt = QStringLiteral("Пароль роли на сервере, откуда копировать: ");
        else if (use == Use::CopyTarget)
            prompt = QStringLiteral("Пароль роли на сервере, куда копировать: ");
        return c.passwords.existing(c.line, fileOption, variable, prompt);
    }
    std::unique_ptr<SqlConnection> open(const QString& password, bool checkVersion) const override
    {
        auto connection = std::make_unique<DatabaseConnection>();
        connection->setDatabase(text());
        connection->setPassword(password);
        connection->setStatementTimeout(configuredDBTimeout() * 1000);
        connection->setInterruption(&Interruption::requested);
        try {
            connection->connect();
            if (!checkVersion)
                return connection;
            if (!hasSchema(*connection))
                throw ToolError(
                    QStringLiteral("В базе данных на сервере нет таблиц «Аренды»: создайте их командой "
                                   "arenda-db create или перенесите файл командой arenda-db copy."));
            if (readDbVersion(*connection) != QLatin1String(RequiredDbVersion))
                throw ToolError(QStringLiteral("Неверная версия БД."));
        } catch (const DatabaseError& error) {
            rethrowInterruption(error);
            throw ToolError(error.endingMessage());
        }
        return connection;
    }
    std::unique_ptr<NewDatabase> create(const QString& password, const Contents& contents) const override
    {
        auto server = open(password, false);
        if (hasSchema(*server))
            throw ToolError(
                QStringLiteral(
                    "В базе данных на сервере уже есть таблицы «Аренды»: %1 только в базу без них.")
                    .arg(contents.refusal));
        if (!contents.fill) {
            try {
                createSchema(*server);
            } catch (const DatabaseError& error) {
                rethrowInterruption(error);
                throw ToolError(
                    QStringLiteral("Не удалось создать таблицы на сервере: %1").arg(error.endingMessage()));
            }
        } else if (contents.rowByRow) {
            // Written in a file of its own first, encrypted with a key that nobody keeps, then
            // copied.
            QTemporaryDir scratch;
            if (!scratch.isValid())
                throw ToolError(
                    QStringLiteral("Не удалось создать временную папку: %1").arg(scratch.errorString()));
            const QString file = scratch.filePath(QStringLiteral("rows.db"));
            const QString key = QString::number(QRandomGenerator::system()->generate64(), 16) +
                                QString::number(QRandomGenerator::system()->generate64(), 16);
            createDatabaseFile(file, key, contents.fill);
            const auto source = openDatabaseFile(file, key, true);
            fill(*server,
                 [&](SqlConnection& target) { DatabaseCopy::copy(*source, target, contents.progress); });
        } else {
            fill(*server, contents.fill);
        }
        return std::make_unique<NewServerTables>(std::move(server));
    }
    QString createdMessage() const override
    {
        return QStringLiteral("Созданы таблицы «Аренды» в базе данных на сервере: ") + shown();
    }

private:
    // The tables with their rows, in one transaction.
    static void fill(SqlConnection& server, const std::function<void(SqlConnection&)>& rows)
    {
        try {
            WriteTransaction transaction(server);
            createSchema(server);
            rows(server);
            transaction.commit();
        } catch (const DatabaseError& error) {
            rethrowInterruption(error);
            throw ToolError(
                QStringLiteral("Не удалось записать данные на сервер: %1").arg(error.endingMessage()));
        }
    }
};

} // namespace

std::unique_ptr<DatabaseLocation> DatabaseLocation::of(const QString& text)
{
    if (DatabaseConnection::isServerAddress(text))
        return std::make_unique<ServerLocation>(text);
    return std::make_unique<FileLocation>(text);
}

bool DatabaseLocation::canChangePassword() const
{
    DatabaseConnection engine;
    engine.setDatabase(m_text);
    return engine.canChangePassword();
}

} // namespace arenda
