#include "HdBkLookupCombo.h"

#include "DataSource.h"
#include "Dataset.h"
#include "HdBkListModel.h"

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
    list->setUniformItemSizes(true);
    list->setLayoutMode(QListView::Batched);
    setView(list);
    m_model = new HdBkListModel(this);
    setModel(m_model);
    setCurrentIndex(-1);
    // A reset of the rows must not wipe what the user typed.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &HdBkLookupCombo::saveText);
    connect(m_model, &QAbstractItemModel::modelReset, this, &HdBkLookupCombo::restoreText);
    connect(lineEdit(), &QLineEdit::textEdited, this, &HdBkLookupCombo::textTyped);
    connect(this, &QComboBox::activated, this, [this](int row) {
        m_typedLength = 0;
        choose(row);
    });
}

HdBkLookupCombo::~HdBkLookupCombo()
{
    m_model->bind(nullptr);
}

void HdBkLookupCombo::setLookupSource(DataSource* source)
{
    m_source = source;
    m_model->bind(source);
}

void HdBkLookupCombo::setLookupField(const QString& name)
{
    m_model->setKeyFieldName(name);
}

QString HdBkLookupCombo::lookupField() const
{
    return m_model->keyFieldName();
}

void HdBkLookupCombo::setLookupDisplay(const QString& name)
{
    m_model->setDisplayFieldName(name);
    // Once the dialog is on the screen, the search texts are read before the user types.
    QTimer::singleShot(0, this, [this] { m_model->prepareSearch(); });
}

QString HdBkLookupCombo::lookupDisplay() const
{
    return m_model->displayFieldName();
}

void HdBkLookupCombo::setKeyValue(const QVariant& key)
{
    m_keyValue = key;
    const int row = m_model->rowOfKey(key);
    const QSignalBlocker blocker(this);
    setCurrentIndex(row);
    if (row < 0)
        lineEdit()->clear();
}

int HdBkLookupCombo::search(const QString& text)
{
    const int row = text.isEmpty() ? -1 : m_model->findPrefix(text);
    if (row >= 0)
        choose(row);
    return row;
}

void HdBkLookupCombo::choose(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_keyValue = m_model->keyAt(row);
    const QString typed = lineEdit()->text().left(m_typedLength);
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(row);
    }
    if (m_movesDataset && m_source && m_source->dataset() && m_source->dataset()->isActive()) {
        Dataset* ds = m_source->dataset();
        saveText();
        ds->setRecNo(row + 1);
        restoreText();
    }
    if (m_typedLength > 0) {
        // Inline completion: the typed part stays, the rest of the entry is selected.
        const QString full = lineEdit()->text();
        lineEdit()->setText(full);
        lineEdit()->setSelection(full.size(), m_typedLength - full.size());
    }
    emit chosen(row);
}

void HdBkLookupCombo::textTyped(const QString& text)
{
    const bool grew = text.size() > m_typedLength;
    m_typedLength = int(text.size());
    const int row = text.isEmpty() ? -1 : m_model->findPrefix(text);
    if (row < 0)
        return;
    if (grew) {
        choose(row);
    } else {
        // Deleting keeps the text as typed; the row still follows.
        const int typed = m_typedLength;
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
    if (lineEdit()->text() == m_savedText)
        return;
    const QSignalBlocker blocker(lineEdit());
    lineEdit()->setText(m_savedText);
    if (m_savedSelectionStart >= 0)
        lineEdit()->setSelection(m_savedSelectionStart, m_savedSelectionLength);
    else
        lineEdit()->setCursorPosition(m_savedCursor);
}

} // namespace arenda
