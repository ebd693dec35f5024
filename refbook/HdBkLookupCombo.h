#pragma once

#include <QComboBox>
#include <QVariant>

namespace arenda {

class DataSource;
class DatasetModel;
class Field;

// The quick-search box of the reference-book dialog: an editable box whose drop-down button
// is always shown and lists the display field of every row of its lookup source. Typing finds
// the first entry that starts with the typed text (without regard to case), completes it in
// the box and chooses it; picking an entry from the list chooses it too. Choosing sets the key
// value (the lookup field of the chosen row) and, when the box follows its dataset, makes the
// chosen row the dataset's current row.
class HdBkLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit HdBkLookupCombo(QWidget* parent = nullptr);
    ~HdBkLookupCombo() override;

    void setLookupSource(DataSource* source);
    DataSource* lookupSource() const { return m_source; }
    void setLookupField(const QString& name) { m_keyName = name; }
    const QString& lookupField() const { return m_keyName; }
    void setLookupDisplay(const QString& name);
    const QString& lookupDisplay() const { return m_displayName; }
    // Whether choosing an entry moves the listed dataset to its row.
    void setMovesDataset(bool moves) { m_movesDataset = moves; }
    bool movesDataset() const { return m_movesDataset; }
    // The owner's number for the box (the dialog keeps the search column here).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    QVariant keyValue() const { return m_keyValue; }
    // Shows the entry of the key (the box is emptied when no row has it); does not move.
    void setKeyValue(const QVariant& key);
    // The list: the dataset model showing the display field.
    DatasetModel* listModel() const { return m_model; }

    // Finds the first entry starting with the text and chooses it; returns its row or -1.
    int search(const QString& text);
    // Chooses the entry of the row.
    void choose(int row);

signals:
    void chosen(int row);

private:
    Field* keyField() const;
    // The entry of the row whose key field holds the key; -1 when none does.
    int rowOfKey(const QVariant& key) const;
    // The first entry that starts with the text, without regard to case; -1 when none does.
    int findPrefix(const QString& text) const;
    void textTyped(const QString& text);
    void saveText();
    void restoreText();

    DatasetModel* m_model = nullptr;
    DataSource* m_source = nullptr;
    QString m_keyName;
    QString m_displayName;
    QVariant m_keyValue;
    bool m_movesDataset = false;
    int m_tag = 0;
    int m_typedLength = 0;
    QString m_savedText;
    int m_savedCursor = 0;
    int m_savedSelectionStart = -1;
    int m_savedSelectionLength = 0;
};

} // namespace arenda
