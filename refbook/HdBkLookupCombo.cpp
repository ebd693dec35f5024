/*
 * Runs an editable combo box that finds an entry by its typed beginning, completes it inline and
 * keeps the key of the chosen row. Typing and picking from the list both end in choose(), which
 * sets the key and the index, may move the dataset's cursor, and then emits chosen; setKeyValue()
 * sets key and index without that signal. m_typedLength tells choose() how much of the text the
 * user typed, zero meaning no completion. Saving and restoring the edit line around model changes
 * keeps the user's text.
 */
#include "refbook/HdBkLookupCombo.h"

#include "dataset/DataSource.h"
#include "dataset/Dataset.h"
#include "dataset/DatasetModel.h"
#include "dataset/Field.h"

#include <QLineEdit>
#include <QListView>
#include <QTimer>

namespace arenda {

HdBkLookupCombo::HdBkLookupCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // the box completes by its own search
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setMaxVisibleItems(16);
    auto* list = new QListView(this);
    // Uniform sizes spare measuring every entry, and batched layout places them in portions, which
    // keeps a long list quick to open.
    list->setUniformItemSizes(true);
    list->setLayoutMode(QListView::Batched);
    setView(list);
    m_model = new DatasetModel(this);
    m_model->setFieldNames({QString()});
    setModel(m_model);
    setCurrentIndex(-1);
    // A change of the rows must not wipe what the user typed.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &HdBkLookupCombo::saveText);
    // Slots run in the order of connection, so this one follows those the combo box made in
    // setModel() and has the last word on the text.
    connect(m_model, &QAbstractItemModel::modelReset, this, &HdBkLookupCombo::restoreText);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &HdBkLookupCombo::saveText);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &HdBkLookupCombo::restoreText);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &HdBkLookupCombo::saveText);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &HdBkLookupCombo::restoreText);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, &HdBkLookupCombo::saveText);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &HdBkLookupCombo::restoreText);
    // textEdited comes only from the user's edits, so the setText() calls below do not lead back
    // into textTyped().
    connect(lineEdit(), &QLineEdit::textEdited, this, &HdBkLookupCombo::textTyped);
    connect(this, &QComboBox::activated, this, [this](int row) {
        // A pick from the list is not typing, so choose() must not select part of the entry as a
        // completion.
        m_typedLength = 0;
        choose(row);
    });
}

HdBkLookupCombo::~HdBkLookupCombo()
{
    // The model is a child, deleted only after this destructor; unlinking it here means a change
    // it signals still meets a whole combo box.
    m_model->setDataSource(nullptr);
}

void HdBkLookupCombo::setLookupSource(DataSource* source)
{
    m_source = source;
    if (source != m_model->dataSource())
        m_model->setDataSource(source); // shows the rows anew
    else
        m_model->setFieldNames({m_displayName});
}

void HdBkLookupCombo::setLookupDisplay(const QString& name)
{
    m_displayName = name;
    m_model->setFieldNames({name});
    // Once the dialog is on the screen, the search texts are read before the user types.
    QTimer::singleShot(0, this, [this] { m_model->prepareSearch(0, m_model->rowCount()); });
}

Field* HdBkLookupCombo::keyField() const
{
    const Dataset* ds = m_model->dataset();
    return ds && ds->isActive() && !m_keyName.isEmpty() ? ds->findField(m_keyName) : nullptr;
}

int HdBkLookupCombo::rowOfKey(const QVariant& key) const
{
    const Field* field = keyField();
    return field ? m_model->rowOfValue(*field, key) : -1;
}

int HdBkLookupCombo::findPrefix(const QString& text) const
{
    return m_model->findText(0, text, true);
}

void HdBkLookupCombo::setKeyValue(const QVariant& key)
{
    m_keyValue = key;
    const int row = rowOfKey(key);
    const QSignalBlocker blocker(this);
    setCurrentIndex(row);
    // When no row holds the key the box is blank, yet m_keyValue keeps the key it was given.
    if (row < 0)
        lineEdit()->clear();
}

int HdBkLookupCombo::search(const QString& text)
{
    // Empty text chooses nothing and leaves the current entry in place.
    const int row = text.isEmpty() ? -1 : findPrefix(text);
    if (row >= 0)
        choose(row);
    return row;
}

void HdBkLookupCombo::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const Field* key = keyField();
    // The key is taken first, while row is known to fit the model; without a key field it becomes
    // null.
    m_keyValue = key ? m_model->dataset()->valueAt(row, *key) : QVariant();
    const QString typed = lineEdit()->text().left(m_typedLength);
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(row);
    }
    if (m_movesDataset && m_source && m_source->dataset() && m_source->dataset()->isActive()) {
        Dataset* ds = m_source->dataset();
        saveText();
        // Rows count from 0 and record numbers from 1. The text is saved and restored around the
        // move in case the move disturbs it.
        ds->setRecNo(row + 1);
        restoreText();
    }
    if (m_typedLength > 0) {
        // Inline completion: the typed part stays, the rest of the entry is selected.
        const QString full = lineEdit()->text();
        lineEdit()->setText(full);
        // The negative length selects backwards from the end, leaving the cursor after the typed
        // part: 2 typed characters of "abcde" give a start of 5 and a length of -3, so "cde" is
        // selected and the next key replaces it.
        lineEdit()->setSelection(full.size(), m_typedLength - full.size());
    }
    // Comes last, when key, index and cursor already agree.
    emit chosen(row);
}

void HdBkLookupCombo::textTyped(const QString& text)
{
    // With "ab" typed and "cde" selected, Backspace leaves "ab": 2 is not more than 2, so it
    // counts as deleting. Completing here would put back what the user just removed.
    const bool grew = text.size() > m_typedLength;
    m_typedLength = int(text.size());
    const int row = text.isEmpty() ? -1 : findPrefix(text);
    // Text that matches no entry leaves the earlier row and key as they were.
    if (row < 0)
        return;
    if (grew) {
        choose(row);
    } else {
        // Deleting keeps the text as typed; the row still follows.
        const int typed = m_typedLength;
        // Zero turns completion off inside choose(). The real length is put back afterwards, so
        // the next key is compared with what is in the box.
        m_typedLength = 0;
        const QString keep = text;
        choose(row);
        lineEdit()->setText(keep);
        m_typedLength = typed;
    }
}

void HdBkLookupCombo::saveText()
{
    m_savedText = lineEdit()->text();
    m_savedCursor = lineEdit()->cursorPosition();
    m_savedSelectionStart = lineEdit()->selectionStart();
    m_savedSelectionLength = int(lineEdit()->selectedText().size());
}

void HdBkLookupCombo::restoreText()
{
    // With the text unchanged, the cursor and selection are left alone.
    if (lineEdit()->text() == m_savedText)
        return;
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(m_savedText);
    // The start is -1 when nothing was selected; then only the cursor position is restored.
    if (m_savedSelectionStart >= 0)
        lineEdit()->setSelection(m_savedSelectionStart, m_savedSelectionLength);
    else
        lineEdit()->setCursorPosition(m_savedCursor);
}

} // namespace arenda
