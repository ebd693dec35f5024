#include "dataset/Field.h"

#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/ProgramLocale.h"

namespace arenda {

Field::Field(Dataset& dataset, const QString& name, FieldKind kind, FieldRole role)
    : m_dataset(dataset), m_name(name), m_kind(kind), m_role(role)
{}

int Field::displayWidth() const
{
    // Zero or less means that no width was set, and the kind decides.
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_kind) {
    case FieldKind::Integer:
        return 10;
    case FieldKind::Money:
        return 12;
    case FieldKind::DateTime:
        return 18;
    default:
        return 20;
    }
}

Qt::Alignment Field::alignment() const
{
    return (m_kind == FieldKind::Integer || m_kind == FieldKind::Money) ? Qt::AlignRight : Qt::AlignLeft;
}

// Stores the names only; the field pointers are filled in by resolveLookup(). The lookup dataset
// is not owned and must outlive its use here.
void Field::setLookup(const QString& keyField, Dataset* lookupDataset, const QString& lookupKeyField,
                      const QString& resultField)
{
    m_keyField = keyField;
    m_lookupDataset = lookupDataset;
    m_lookupKeyField = lookupKeyField;
    m_lookupResultField = resultField;
}

// Const because it changes only the mutable cache, which lets the const readers refresh it. A
// missing lookup dataset leaves both of its field pointers null.
void Field::resolveLookup() const
{
    m_lookupKey = m_dataset.findField(m_keyField);
    m_lookupKeyInLookup = m_lookupDataset ? m_lookupDataset->findField(m_lookupKeyField) : nullptr;
    m_lookupResult = m_lookupDataset ? m_lookupDataset->findField(m_lookupResultField) : nullptr;
    // Remembering the generation is what reveals later that the lookup dataset has other fields
    // and the cached pointers must not be used any more.
    m_lookupGeneration = m_lookupDataset ? m_lookupDataset->fieldGeneration() : 0;
}

const Field* Field::lookupKeyField() const
{
    // A key that is still null is searched for again on each call, so a field that appears later
    // is found.
    if (m_lookupDataset && (!m_lookupKey || m_lookupGeneration != m_lookupDataset->fieldGeneration()))
        resolveLookup();
    return m_lookupKey;
}

QVariant Field::lookupValueOf(const QVariant& key) const
{
    // A null key shows nothing, and no lookup row is searched for.
    if (!m_lookupDataset || !key.isValid())
        return QVariant();
    if (m_lookupGeneration != m_lookupDataset->fieldGeneration() || !m_lookupKey)
        resolveLookup();
    if (!m_lookupKeyInLookup || !m_lookupResult)
        return QVariant();
    return m_lookupDataset->lookup(*m_lookupKeyInLookup, key, *m_lookupResult);
}

QVariant Field::value() const
{
    return m_dataset.fieldValue(*this);
}

void Field::setValue(const QVariant& value)
{
    m_dataset.setFieldValue(*this, value);
}

void Field::failConversion(const QString& text, const QString& what) const
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the user's text is
    // not taken for a placeholder. The what part must be in the instrumental case to fit the
    // sentence.
    throw DatabaseError(QStringLiteral("«%1» не является %2 (поле «%3»).").arg(text, what, displayLabel()));
}

void Field::failTooLarge() const
{
    throw DatabaseError(Money::tooLargeText(displayLabel()));
}

QString Field::tooLongText(const QString& label, int limit)
{
    return QStringLiteral("Текст в поле «%1» длиннее %2 символов.").arg(label).arg(limit);
}

QVariant Field::convert(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (m_kind) {
    case FieldKind::Integer: {
        if (isText) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            bool ok = false;
            const qint64 n = t.toLongLong(&ok);
            if (!ok)
                failConversion(t, QStringLiteral("целым числом"));
            return QVariant(n);
        }
        if (value.canConvert<Money>() && value.typeId() == qMetaTypeId<Money>())
            return QVariant(value.value<Money>().units() / Money::Scale);
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            failConversion(value.toString(), QStringLiteral("целым числом"));
        return QVariant(n);
    }
    case FieldKind::Money: {
        if (value.typeId() == qMetaTypeId<Money>()) {
            if (!value.value<Money>().inRange())
                failTooLarge();
            return value;
        }
        if (isText || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            // A number of the engine or the program's own code comes written with a point.
            const QString t = isText ? value.toString().trimmed() : QString::number(value.toDouble(), 'f', 4);
            if (t.isEmpty())
                return QVariant();
            bool tooLarge = false;
            const auto money = Money::parse(t, isText ? programLocale() : QLocale::c(), &tooLarge);
            if (tooLarge)
                failTooLarge();
            if (!money)
                failConversion(isText ? t : value.toString(), QStringLiteral("суммой денег"));
            return QVariant::fromValue(*money);
        }
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            failConversion(value.toString(), QStringLiteral("суммой денег"));
        const std::optional<Money> money = Money::wholeRoubles(n);
        if (!money)
            failTooLarge();
        return QVariant::fromValue(*money);
    }
    case FieldKind::DateTime: {
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                return QVariant();
            const QTime t = dt.time();
            return QVariant(makeDateTime(dt.date(), QTime(t.hour(), t.minute(), t.second())));
        }
        if (value.typeId() == QMetaType::QDate)
            return QVariant(makeDateTime(value.toDate()));
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return QVariant();
        QDateTime dt = parseDateTime(t, programLocale());
        if (!dt.isValid())
            dt = dateTimeFromStorage(t);
        if (!dt.isValid())
            failConversion(t, QStringLiteral("датой и временем"));
        return QVariant(dt);
    }
    case FieldKind::Binary:
        return QVariant(value.toByteArray());
    case FieldKind::Text: {
        QString t;
        if (value.typeId() == qMetaTypeId<Money>())
            t = value.value<Money>().editText(programLocale());
        else if (value.typeId() == QMetaType::QDateTime)
            t = formatDateTime(value.toDateTime());
        else
            t = value.toString();
        if (maxLength() > 0 && textLength(t) > maxLength())
            throw TextTooLongError(tooLongText(displayLabel(), maxLength()));
        return QVariant(t);
    }
    }
    return value;
}

QString Field::textOf(const QVariant& value) const
{
    if (!value.isValid())
        return QString();
    switch (m_kind) {
    case FieldKind::Money:
        return value.value<Money>().editText(programLocale());
    case FieldKind::DateTime:
        return formatDateTime(value.toDateTime());
    case FieldKind::Integer:
        return QString::number(value.toLongLong());
    case FieldKind::Binary:
        // Two hex digits stand for each byte, so text comparisons on binary data work on this
        // form.
        return QString::fromLatin1(value.toByteArray().toHex());
    case FieldKind::Text:
        return value.toString();
    }
    return value.toString();
}

// Differs from textOf() only for money, which gets two decimals, and for binary data, which is
// shown as a fixed word instead of its bytes.
QString Field::displayTextOf(const QVariant& value) const
{
    if (!value.isValid())
        return QString();
    switch (m_kind) {
    case FieldKind::Money:
        return value.value<Money>().format(programLocale(), 2);
    case FieldKind::Binary:
        return QStringLiteral("(данные)");
    default:
        return textOf(value);
    }
}

QString Field::asString() const
{
    return textOf(value());
}

void Field::setAsString(const QString& text)
{
    // Empty input must become null here, since convert() would keep it as an empty string in a
    // text field.
    setValue(text.isEmpty() ? QVariant() : QVariant(text));
}

QString Field::displayText() const
{
    return displayTextOf(value());
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    // Money loses its fraction toward zero, as in convert(). For other kinds, null or text that is
    // no number reads as 0.
    if (m_kind == FieldKind::Money)
        return v.value<Money>().units() / Money::Scale;
    return v.toLongLong();
}

Money Field::asMoney() const
{
    const QVariant v = value();
    if (!v.isValid())
        return Money();
    if (m_kind == FieldKind::Money)
        return v.value<Money>();
    const std::optional<Money> money = Money::wholeRoubles(v.toLongLong());
    if (!money)
        failTooLarge();
    return *money;
}

QDateTime Field::asDateTime() const
{
    // Null comes out as an invalid QDateTime.
    return value().toDateTime();
}

QByteArray Field::asBytes() const
{
    return value().toByteArray();
}

} // namespace arenda
