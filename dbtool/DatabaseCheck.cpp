#include "dbtool/DatabaseCheck.h"

#include "data/DatabaseCopy.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"
#include "dataset/StorageCheck.h"
#include "dbtool/ChangeLogCheck.h"
#include "dbtool/DatabaseLocation.h"
#include "dbtool/RulesCheck.h"
#include "dbtool/ToolError.h"
#include "dbtool/ToolFailure.h"
#include "dbtool/UpgradeCommand.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace arenda {

namespace {

// Why a part of the check failed; a signal ends the whole check.
QString failureText(const DatabaseError& error)
{
    rethrowInterruption(error);
    return failureReason(error);
}

// Lines of one kind: the first MaxLines are printed, the rest counted.
class Lines
{
public:
    Lines(QTextStream& out, QString prefix) : m_out(out), m_prefix(std::move(prefix)) {}

    void add(const QString& text)
    {
        if (m_count == 0)
            m_first = text;
        if (m_count < DatabaseCheck::MaxLines)
            m_out << m_prefix << text << Qt::endl;
        ++m_count;
    }
    void finish()
    {
        if (m_count > DatabaseCheck::MaxLines)
            m_out << m_prefix << "… и ещё " << m_count - DatabaseCheck::MaxLines << Qt::endl;
    }
    qint64 count() const { return m_count; }
    const QString& first() const { return m_first; }

private:
    QTextStream& m_out;
    QString m_prefix;
    qint64 m_count = 0;
    QString m_first;
};

// What is wrong with the value, after the column's name.
QString described(const StorageFault& fault)
{
    const QString& column = fault.column;
    switch (fault.kind) {
    case StorageFault::MoneyNotWhole:
        return QStringLiteral("%1 — сумма хранится не целым числом десятитысячных (%2)")
            .arg(column, fault.value);
    case StorageFault::MoneyOutOfRange:
        return QStringLiteral(
                   "%1 — сумма вне пределов, которые хранит программа (±922 337 203 685 477,5807): %2")
            .arg(column, fault.value);
    case StorageFault::TextTooLong:
        return QStringLiteral("%1 — текст длиннее %2 символов (%3)")
            .arg(column)
            .arg(fault.limit)
            .arg(fault.value);
    case StorageFault::TextHasNul:
        return QStringLiteral("%1 — в тексте символ NUL").arg(column);
    case StorageFault::TextNotUtf8:
        return QStringLiteral("%1 — текст не в кодировке UTF-8").arg(column);
    case StorageFault::DateNotStored:
        return QStringLiteral("%1 — дата не в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС (%2)").arg(column, fault.value);
    case StorageFault::DateOutOfRange:
        return QStringLiteral("%1 — дата вне 0001–9999 годов (%2)").arg(column, fault.value);
    case StorageFault::Missing:
        return QStringLiteral("%1 — позиция без договора").arg(column);
    }
    return column;
}

// The columns of the program's tables that must have a value, though the schema cannot say so.
QStringList requiredColumns(const QString& table)
{
    if (table == QLatin1String("ArgObj"))
        return {QStringLiteral("Agr")};
    return {};
}

} // namespace

DatabaseCheck::DatabaseCheck(const DatabaseLocation& location, QString password, QTextStream& out)
    : m_location(location), m_password(std::move(password)), m_out(out)
{}

QStringList DatabaseCheck::run()
{
    std::unique_ptr<SqlConnection> connection = m_location.open(m_password, true);
    std::unique_ptr<StorageCheck> check = connection->storageCheck();
    m_out << "Версия БД: " << RequiredDbVersion << Qt::endl;
    QStringList problems;
    // The additions: older ones are told with the command that upgrades them, and only what the
    // database has is checked; newer ones are a finding.
    int additions = KnownAdditions;
    try {
        additions = readAdditionsVersion(*connection);
        m_out << "Версия дополнений: " << additions;
        if (additions < KnownAdditions)
            m_out << " — " << olderAdditionsNotice(additions, m_location);
        else if (additions > KnownAdditions)
            m_out << " — " << newerAdditionsMessage(additions);
        m_out << Qt::endl;
        if (additions > KnownAdditions)
            problems << newerAdditionsMessage(additions);
    } catch (const DatabaseError& error) {
        const QString reason = failureText(error);
        m_out << "Версия дополнений не прочитана: " << reason << Qt::endl;
        problems << QStringLiteral("Версия дополнений не прочитана: %1").arg(reason);
    }

    if (check->keepsItsOwnRules()) {
        m_out << "Ссылки, типы и длина текстов: их соблюдает сервер" << Qt::endl;
    } else {
        // The engine's integrity check; a damaged page can end it with an error after its messages.
        Lines damage(m_out, QStringLiteral("Целостность нарушена: "));
        std::optional<QString> unfinished;
        try {
            check->integrity(false, [&damage](const QString& finding) { damage.add(finding); });
        } catch (const DatabaseError& error) {
            unfinished = failureText(error);
            // A plain engine error here is the check stopping on what it could not read.
            if (error.reason() == DatabaseError::Reason::Engine)
                unfinished =
                    QStringLiteral("проверка остановилась с ошибкой базы данных (%1)").arg(*unfinished);
        }
        damage.finish();
        if (damage.count() == 0 && !unfinished)
            m_out << "Целостность: в порядке" << Qt::endl;
        if (unfinished)
            m_out << "Проверка целостности не завершена: " << *unfinished << Qt::endl;
        if (damage.count() > 0)
            problems << QStringLiteral("Файл базы данных повреждён: %1 (сообщений проверки целостности: %2)")
                            .arg(damage.first())
                            .arg(damage.count());
        if (unfinished) {
            problems << QStringLiteral("Проверка целостности не завершена: %1").arg(*unfinished);
            // After such an error the connection may refuse every read: the other checks start afresh.
            try {
                check.reset();
                connection = m_location.open(m_password, false);
                check = connection->storageCheck();
            } catch (const ToolError& error) {
                if (error.exitCode() == ToolError::Interrupted)
                    throw;
                m_out << "Остальные проверки невозможны: " << error.message() << Qt::endl;
                problems << QStringLiteral("Остальные проверки невозможны: %1").arg(error.message());
                return problems;
            }
        }

        // References to rows that do not exist.
        Lines links(m_out, QStringLiteral("Ссылка на несуществующую строку: "));
        std::optional<QString> linksFailed;
        try {
            check->references([&links](const QString& table, const QString& row, const QString& referred) {
                links.add(QStringLiteral("%1, строка %2 → %3").arg(table, row, referred));
            });
        } catch (const DatabaseError& error) {
            linksFailed = failureText(error);
        }
        links.finish();
        if (links.count() == 0 && !linksFailed)
            m_out << "Ссылки: в порядке" << Qt::endl;
        if (linksFailed) {
            m_out << "Ссылки не проверены: " << *linksFailed << Qt::endl;
            problems << QStringLiteral("Ссылки не проверены: %1").arg(*linksFailed);
        }
        if (links.count() > 0)
            problems << QStringLiteral("Ссылки на несуществующие строки: %1 (первая: %2)")
                            .arg(links.count())
                            .arg(links.first());
    }

    // The storage rules, one pass over each table.
    Lines broken(m_out, QStringLiteral("Нарушено правило: "));
    QStringList uncheckedTables;
    QStringList tables;
    try {
        tables = check->tables();
    } catch (const DatabaseError& error) {
        uncheckedTables << QStringLiteral("список таблиц не прочитан — %1").arg(failureText(error));
    }
    for (const QString& table : std::as_const(tables)) {
        try {
            check->storageRules(table, requiredColumns(table), [&broken](const StorageFault& fault) {
                broken.add(QStringLiteral("%1, строка %2: %3").arg(fault.table, fault.row, described(fault)));
            });
        } catch (const DatabaseError& error) {
            uncheckedTables << QStringLiteral("таблица %1 — %2").arg(table, failureText(error));
        }
    }
    broken.finish();
    if (broken.count() == 0 && uncheckedTables.isEmpty())
        m_out << "Правила хранения данных: в порядке" << Qt::endl;
    if (!uncheckedTables.isEmpty()) {
        const QString text = uncheckedTables.join(QLatin1String("; "));
        m_out << "Правила хранения данных не проверены: " << text << Qt::endl;
        problems << QStringLiteral("Правила хранения данных не проверены: %1").arg(text);
    }
    if (broken.count() > 0)
        problems << QStringLiteral("Нарушены правила хранения данных: %1 (первое: %2)")
                        .arg(broken.count())
                        .arg(broken.first());

    // The desk's money, once the database has the return desk's addition.
    if (additions >= 1) {
        try {
            problems << checkMoneyRules(*connection, m_out);
        } catch (const DatabaseError& error) {
            const QString reason = failureText(error);
            m_out << "Правила расчёта и платежи не проверены: " << reason << Qt::endl;
            problems << QStringLiteral("Правила расчёта и платежи не проверены: %1").arg(reason);
        }
    }

    // The change log, once the database has it.
    if (additions >= 2) {
        try {
            if (const std::optional<QString> log = checkChangeLog(*connection, m_out))
                problems << *log;
        } catch (const DatabaseError& error) {
            const QString reason = failureText(error);
            m_out << "Журнал изменений не проверен: " << reason << Qt::endl;
            problems << QStringLiteral("Журнал изменений не проверен: %1").arg(reason);
        }
    }

    // The tools' repairs and write-offs, once the database has them.
    if (additions >= 3) {
        try {
            problems << checkToolLifeRules(*connection, m_out);
        } catch (const DatabaseError& error) {
            const QString reason = failureText(error);
            m_out << "Ремонты и списания не проверены: " << reason << Qt::endl;
            problems << QStringLiteral("Ремонты и списания не проверены: %1").arg(reason);
        }
    }

    // Row counts: of the tables a database of its additions has.
    QStringList counted = schemaTables();
    if (additions < KnownAdditions) {
        try {
            counted = DatabaseCopy::tablesIn(*connection);
        } catch (const DatabaseError&) {
        }
    }
    QStringList uncounted;
    for (const QString& table : std::as_const(counted)) {
        try {
            const QVariant count = connection->scalar(
                QStringLiteral("SELECT count(*) FROM %1").arg(connection->dialect().quoted(table)));
            m_out << table << ": " << count.toLongLong() << Qt::endl;
        } catch (const DatabaseError& error) {
            const QString reason = failureText(error);
            m_out << table << ": строки не подсчитаны: " << reason << Qt::endl;
            uncounted << QStringLiteral("таблица %1 — %2").arg(table, reason);
        }
    }
    if (!uncounted.isEmpty())
        problems << QStringLiteral("Строки не подсчитаны: %1").arg(uncounted.join(QLatin1String("; ")));

    // The notifications that keep the desks up to date.
    try {
        if (const std::optional<QStringList> announcing = check->announcingTables()) {
            // The version record changes not, and the log is announced by the tables' changes.
            const auto announces = [](const QString& table) {
                return table != QLatin1String("DBInfo") && table != QLatin1String("ChgLog");
            };
            const qsizetype expected = std::count_if(counted.cbegin(), counted.cend(), announces);
            qsizetype announced = 0;
            for (const QString& table : std::as_const(counted))
                announced += announces(table) && announcing->contains(table) ? 1 : 0;
            if (announced < expected) {
                m_out << "Уведомления об изменениях: не у всех таблиц (" << announced << " из " << expected
                      << ")" << Qt::endl;
                problems << QStringLiteral("Уведомления об изменениях есть не у всех таблиц (%1 из %2)")
                                .arg(announced)
                                .arg(expected);
            } else {
                m_out << "Уведомления об изменениях: в порядке" << Qt::endl;
            }
        }
    } catch (const DatabaseError& error) {
        const QString reason = failureText(error);
        m_out << "Уведомления об изменениях не проверены: " << reason << Qt::endl;
        problems << QStringLiteral("Уведомления об изменениях не проверены: %1").arg(reason);
    }
    return problems;
}

} // namespace arenda
