#include "data/Import.h"

#include "data/CsvWriter.h"
#include "data/DeskDay.h"
#include "data/SpreadsheetText.h"
#include "dataset/BatchInsert.h"
#include "dataset/Field.h"
#include "dataset/Money.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"

#include <algorithm>

namespace arenda {

namespace {

constexpr int ProgressEvery = 1000;

QString nameKey(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

QString passportKey(const QString& passport)
{
    QString key;
    for (const QChar c : passport)
        if (c.isLetterOrNumber())
            key += c.toCaseFolded();
    return key;
}

QString serialKey(const QString& serial)
{
    return serial.trimmed().toCaseFolded();
}

QString joined(std::initializer_list<QString> parts)
{
    QStringList present;
    for (const QString& part : parts)
        if (!part.isEmpty())
            present << part;
    return present.join(QLatin1Char(' '));
}

// Finds a type or manufacturer by name or makes it; its key.
qint64 keyOf(SqlConnection& db, QHash<QString, qint64>& known, const QString& table,
             const QString& nameColumn, const QString& keyColumn, const QString& name, int& created)
{
    const QString key = nameKey(name);
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    const SqlDialect& dialect = db.dialect();
    const std::unique_ptr<SqlStatement> insert =
        db.prepare(dialect.insertRow(table, {nameColumn}, keyColumn));
    insert->bindAt(1, name);
    qint64 assigned = 0;
    if (dialect.insertReturnsKey()) {
        if (insert->next())
            assigned = insert->int64(0);
        while (insert->next()) {
        }
    } else {
        insert->exec();
        assigned = db.lastInsertId();
    }
    known.insert(key, assigned);
    ++created;
    return assigned;
}

} // namespace

Import::Import(ImportKind kind, ImportTable table)
    : m_kind(kind), m_table(std::move(table)), m_mapping(ImportColumns::match(kind, m_table.headers))
{}

void Import::setMapping(std::vector<int> mapping)
{
    mapping.resize(columns().size(), -1);
    m_mapping = std::move(mapping);
    m_rows.clear();
}

int Import::column(const char* field) const
{
    const std::vector<ImportColumns::Column>& all = columns();
    for (std::size_t c = 0; c < all.size(); ++c)
        if (all[c].field == QLatin1String(field))
            return int(c);
    return -1;
}

QString Import::mappingProblem() const
{
    const auto missing = [this](const char* field) { return m_mapping[std::size_t(column(field))] < 0; };
    if (m_kind == ImportKind::Clients && missing("Nm"))
        return QStringLiteral("Не выбран столбец «%1».").arg(columns()[std::size_t(column("Nm"))].title);
    if (m_kind == ImportKind::Tools && missing("Tp") && missing("Mdl"))
        return QStringLiteral("Не выбран ни столбец «Тип», ни столбец «Модель».");
    return QString();
}

QString Import::statusText(Status status)
{
    switch (status) {
    case Status::Good:
        return QStringLiteral("будет импортирована");
    case Status::Refused:
        return QStringLiteral("отклонена");
    case Status::Duplicate:
        return QStringLiteral("пропущена (повтор)");
    }
    return QString();
}

int Import::count(Status status) const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [status](const Row& row) { return row.status == status; }));
}

void Import::validate()
{
    const std::vector<ImportColumns::Column>& all = columns();
    m_rows.clear();
    m_rows.reserve(m_table.rows.size());
    for (const ImportTable::Row& source : m_table.rows) {
        Row row;
        row.line = source.line;
        QStringList reasons;
        if (!source.problem.isEmpty())
            reasons << source.problem;
        for (std::size_t c = 0; c < all.size(); ++c) {
            const int from = m_mapping[c];
            QString value =
                from >= 0 && from < source.cells.size() ? source.cells.at(from).trimmed() : QString();
            const ImportColumns::Column& target = all[c];
            if (textLength(value) > MaxTextLength) {
                reasons << Field::tooLongText(target.title, MaxTextLength);
            } else if (target.value == ImportColumns::Value::Money && !value.isEmpty()) {
                bool tooLarge = false;
                const std::optional<Money> money = Money::parse(value, programLocale(), &tooLarge);
                if (tooLarge)
                    reasons << Money::tooLargeText(target.title);
                else if (!money)
                    reasons << QStringLiteral("«%1» не является суммой денег (поле «%2»).")
                                   .arg(value, target.title);
                else if (*money < Money())
                    reasons << DeskDay::negativeMoneyText(target.title);
                else
                    value = money->editText(programLocale());
            }
            row.values << value;
        }
        const auto empty = [&row, this](const char* field) { return row.values.at(column(field)).isEmpty(); };
        if (m_kind == ImportKind::Clients && empty("Nm"))
            reasons << QStringLiteral("не указано «%1».").arg(all[std::size_t(column("Nm"))].title);
        if (m_kind == ImportKind::Tools && empty("Tp") && empty("Mdl"))
            reasons << QStringLiteral("не указаны ни «Тип», ни «Модель».");
        if (!reasons.isEmpty()) {
            row.status = Status::Refused;
            row.reason = reasons.join(QStringLiteral("; "));
        }
        m_rows.push_back(std::move(row));
    }
}

QString Import::duplicateKey(const Row& row) const
{
    return m_kind == ImportKind::Clients ? passportKey(row.values.at(column("Psprt")))
                                         : serialKey(row.values.at(column("SN")));
}

Import::Existing Import::readExisting(SqlConnection& db) const
{
    Existing existing;
    if (m_kind == ImportKind::Clients) {
        const auto read = db.prepare(QStringLiteral("SELECT Nm, Psprt FROM Clnt WHERE Psprt IS NOT NULL"));
        while (read->next()) {
            const QString key = passportKey(read->text(1));
            if (!key.isEmpty() && !existing.keys.contains(key))
                existing.keys.insert(key, read->text(0));
        }
        return existing;
    }
    const auto tools =
        db.prepare(QStringLiteral("SELECT RntObj.SN, Tp.TpNm, Brnd.BrndNm, RntObj.Mdl FROM RntObj "
                                  "LEFT JOIN Tp ON Tp.TpID = RntObj.Tp "
                                  "LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd "
                                  "WHERE RntObj.SN IS NOT NULL"));
    while (tools->next()) {
        const QString key = serialKey(tools->text(0));
        if (!key.isEmpty() && !existing.keys.contains(key))
            existing.keys.insert(key, joined({tools->text(1), tools->text(2), tools->text(3)}));
    }
    // The first of several alike names, by key.
    const auto names = [&db](const QString& sql, QHash<QString, qint64>& into) {
        const auto read = db.prepare(sql);
        while (read->next()) {
            const QString key = nameKey(read->text(1));
            if (!into.contains(key))
                into.insert(key, read->int64(0));
        }
    };
    names(QStringLiteral("SELECT TpID, TpNm FROM Tp WHERE TpNm IS NOT NULL ORDER BY TpID"), existing.types);
    names(QStringLiteral("SELECT BrndID, BrndNm FROM Brnd WHERE BrndNm IS NOT NULL ORDER BY BrndID"),
          existing.brands);
    return existing;
}

void Import::markDuplicates(const Existing& existing)
{
    const bool clients = m_kind == ImportKind::Clients;
    QHash<QString, int> seen; // key -> the line that has it first
    QHash<QString, bool> newTypes;
    QHash<QString, bool> newBrands;
    for (Row& row : m_rows) {
        if (row.status == Status::Refused)
            continue;
        row.status = Status::Good;
        row.reason.clear();
        const QString key = duplicateKey(row);
        if (!key.isEmpty()) {
            const auto inDatabase = existing.keys.constFind(key);
            const auto earlier = seen.constFind(key);
            if (inDatabase != existing.keys.constEnd()) {
                row.status = Status::Duplicate;
                row.reason =
                    clients ? QStringLiteral("клиент с этим паспортом уже есть в базе: «%1»").arg(*inDatabase)
                            : QStringLiteral("инструмент с этим серийным номером уже есть в базе: «%1»")
                                  .arg(*inDatabase);
                continue;
            }
            if (earlier != seen.constEnd()) {
                row.status = Status::Duplicate;
                row.reason = clients ? QStringLiteral("тот же паспорт, что в строке %1").arg(*earlier)
                                     : QStringLiteral("тот же серийный номер, что в строке %1").arg(*earlier);
                continue;
            }
            seen.insert(key, row.line);
        }
        if (!clients) {
            const QString type = nameKey(row.values.at(column("Tp")));
            if (!type.isEmpty() && !existing.types.contains(type))
                newTypes.insert(type, true);
            const QString brand = nameKey(row.values.at(column("Brnd")));
            if (!brand.isEmpty() && !existing.brands.contains(brand))
                newBrands.insert(brand, true);
        }
    }
    m_newTypes = int(newTypes.size());
    m_newBrands = int(newBrands.size());
}

void Import::check(SqlConnection& db)
{
    validate();
    markDuplicates(readExisting(db));
}

Import::Summary Import::write(SqlConnection& db, const Progress& progress)
{
    if (m_rows.empty() && !m_table.rows.empty())
        validate();
    Summary summary;
    WriteTransaction transaction(db);
    Existing existing = readExisting(db);
    markDuplicates(existing);
    const int total = count(Status::Good);
    const auto text = [](const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); };
    const auto money = [](const QString& value) {
        return value.isEmpty() ? QVariant() : QVariant(Money::parse(value, programLocale())->units());
    };
    if (m_kind == ImportKind::Clients) {
        BatchInsert insert(
            db, QStringLiteral("Clnt"),
            {QStringLiteral("Nm"), QStringLiteral("Psprt"), QStringLiteral("Adr"), QStringLiteral("Tel")});
        for (const Row& row : m_rows) {
            if (row.status != Status::Good)
                continue;
            for (int c = 0; c < 4; ++c)
                insert.add(text(row.values.at(c)));
            insert.endRow();
            if (++summary.imported % ProgressEvery == 0 && progress)
                progress(summary.imported, total);
        }
        insert.flush();
    } else {
        BatchInsert insert(db, QStringLiteral("RntObj"),
                           {QStringLiteral("Tp"), QStringLiteral("Brnd"), QStringLiteral("Mdl"),
                            QStringLiteral("SN"), QStringLiteral("RntPrc"), QStringLiteral("Dpst"),
                            QStringLiteral("Prc")});
        const int type = column("Tp");
        const int brand = column("Brnd");
        for (const Row& row : m_rows) {
            if (row.status != Status::Good)
                continue;
            const QString typeName = row.values.at(type);
            const QString brandName = row.values.at(brand);
            insert.add(typeName.isEmpty()
                           ? QVariant()
                           : QVariant(keyOf(db, existing.types, QStringLiteral("Tp"), QStringLiteral("TpNm"),
                                            QStringLiteral("TpID"), typeName, summary.typesCreated)));
            insert.add(
                brandName.isEmpty()
                    ? QVariant()
                    : QVariant(keyOf(db, existing.brands, QStringLiteral("Brnd"), QStringLiteral("BrndNm"),
                                     QStringLiteral("BrndID"), brandName, summary.brandsCreated)));
            insert.add(text(row.values.at(column("Mdl"))));
            insert.add(text(row.values.at(column("SN"))));
            for (const char* field : {"RntPrc", "Dpst", "Prc"})
                insert.add(money(row.values.at(column(field))));
            insert.endRow();
            if (++summary.imported % ProgressEvery == 0 && progress)
                progress(summary.imported, total);
        }
        insert.flush();
    }
    if (progress)
        progress(summary.imported, total);
    transaction.commit();
    return summary;
}

void Import::writeReport(const QString& path) const
{
    CsvWriter file(path);
    QStringList header{QStringLiteral("Строка"), QStringLiteral("Результат"), QStringLiteral("Причина")};
    for (const QString& title : m_table.headers)
        header << SpreadsheetText::safeText(title);
    file.addRow(header);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.status == Status::Good)
            continue;
        QStringList fields{QString::number(row.line), statusText(row.status),
                           SpreadsheetText::safeText(row.reason)};
        for (const QString& cell : m_table.rows[i].cells)
            fields << SpreadsheetText::safeText(cell);
        file.addRow(fields);
    }
    file.commit();
}

} // namespace arenda
