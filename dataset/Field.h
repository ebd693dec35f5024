#pragma once

#include "dataset/DatabaseError.h"

#include "dataset/FieldKind.h"
#include "dataset/Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace arenda {

class Dataset;

// A text longer than its field holds. What the user typed is kept where it was typed, to be
// shortened there.
class TextTooLongError : public DatabaseError
{
public:
    using DatabaseError::DatabaseError;
};

// One field of a dataset. A field reads and writes the dataset's current row (or, while the
// dataset is being drawn or calculated, the row being read). Values are QVariants holding
// qint64, QString, arenda::Money, QDateTime or QByteArray; null is an invalid QVariant.
class Field
{
public:
    Field(Dataset& dataset, const QString& name, FieldKind kind, FieldRole role);

    Dataset& dataset() const { return m_dataset; }
    const QString& fieldName() const { return m_name; }
    FieldKind kind() const { return m_kind; }
    FieldRole role() const { return m_role; }
    bool isData() const { return m_role == FieldRole::Data; }
    bool isCalculated() const { return m_role == FieldRole::Calculated; }
    bool isLookup() const { return m_role == FieldRole::Lookup; }
    int index() const { return m_index; }
    // The column of the dataset's row store that holds a data field's values; -1 for the others.
    int column() const { return m_column; }

    QString displayLabel() const { return m_label.isEmpty() ? m_name : m_label; }
    void setDisplayLabel(const QString& label) { m_label = label; }
    // Width in characters of a grid column that shows the field without its own settings.
    int displayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isKey() const { return m_key; }
    // A field that must have a value for its row to be saved.
    bool isRequired() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    // The longest text the field stores, in characters (code points, as the store counts them:
    // an emoji is one, though two UTF-16 units); 0 for no limit (other kinds, calculated and
    // looked-up texts, which are never stored).
    int maxLength() const
    {
        return m_kind == FieldKind::Text && m_role == FieldRole::Data ? MaxTextLength : 0;
    }
    // A calculated field whose value comes from the other fields of its own row only (not from
    // other rows or datasets); data fields always do. Lets the dataset keep its texts per row.
    bool isComputedFromOwnRow() const { return isData() || m_ownRow; }
    void setComputedFromOwnRow(bool ownRow) { m_ownRow = ownRow; }
    Qt::Alignment alignment() const;

    // Lookup settings: the key field of this dataset, the dataset looked up in, its key field
    // and the field whose value is shown.
    void setLookup(const QString& keyField, Dataset* lookupDataset, const QString& lookupKeyField,
                   const QString& resultField);
    const QString& keyFieldName() const { return m_keyField; }
    Dataset* lookupDataset() const { return m_lookupDataset; }
    const QString& lookupKeyFieldName() const { return m_lookupKeyField; }
    const QString& lookupResultFieldName() const { return m_lookupResultField; }
    // Finds the lookup's fields by their names: the key field here, the key and result fields
    // in the dataset looked up in. Done when either dataset gets its fields.
    void resolveLookup() const;
    // A lookup field's key field in its own dataset; nullptr when there is none.
    const Field* lookupKeyField() const;
    // The value a lookup field shows for a key: the result field of the lookup dataset's row
    // whose key field holds the key, found through that field's index; null when none does.
    QVariant lookupValueOf(const QVariant& key) const;

    QVariant value() const;
    // Sets the value, converting it to the field's kind; raises a DatabaseError naming the
    // field (and changes nothing) when it cannot be converted, is a text longer than
    // maxLength() or an amount outside the range money holds. A lookup field
    // takes a value by setting its key field to the key of the lookup row that shows it.
    void setValue(const QVariant& value);
    void clear() { setValue(QVariant()); }
    bool isNull() const { return !value().isValid(); }

    // Plain text of the value: what an editor starts with and what a message quotes.
    QString asString() const;
    // Reads the user's text for the field's kind; empty text makes the value null.
    void setAsString(const QString& text);
    // Formatted for showing: money grouped with two decimals, dates in the locale's format.
    QString displayText() const;

    qint64 asInteger() const;
    Money asMoney() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // Converts a value to this field's kind; raises a DatabaseError naming the field.
    QVariant convert(const QVariant& value) const;
    QString textOf(const QVariant& value) const;
    QString displayTextOf(const QVariant& value) const;
    // The sentence that refuses a text longer than the limit in the field named.
    static QString tooLongText(const QString& label, int limit);

private:
    friend class Dataset;
    friend class DatasetLoader;
    [[noreturn]] void failConversion(const QString& text, const QString& what) const;
    [[noreturn]] void failTooLarge() const;

    Dataset& m_dataset;
    QString m_name;
    FieldKind m_kind;
    FieldRole m_role;
    int m_index = -1;    // position among the dataset's fields
    int m_column = -1;   // column of the row store (data fields only)
    int m_calcSlot = -1; // slot in the calculated-values buffer
    QString m_label;
    int m_displayWidth = 0;
    bool m_readOnly = false;
    bool m_key = false;
    bool m_required = false;
    bool m_ownRow = false;
    QString m_keyField;
    Dataset* m_lookupDataset = nullptr;
    QString m_lookupKeyField;
    QString m_lookupResultField;
    // Resolved when the dataset opens, and again when the lookup dataset got other fields: the
    // key field here, the key and result fields there.
    mutable Field* m_lookupKey = nullptr;
    mutable Field* m_lookupKeyInLookup = nullptr;
    mutable Field* m_lookupResult = nullptr;
    mutable quint64 m_lookupGeneration = 0;
};

} // namespace arenda
