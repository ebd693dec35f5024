#include "controls/DBEdit.h"

#include "base/Dialogs.h"
#include "controls/TypingLimit.h"
#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTimer>

namespace arenda {

// What the dataset tells the edit through its data source.
class DBEdit::Link : public DataLink
{
public:
    explicit Link(DBEdit& edit) : m_edit(edit) {}

    void activeChanged() override { m_edit.showField(); }
    void recordChanged(Field* field) override
    {
        const Field* own = m_edit.field();
        // A calculated or looked-up field may follow any other field of the row.
        if (!field || field == own || (own && !own->isData() && !m_edit.isModified()))
            m_edit.showField();
    }
    void dataSetChanged() override { m_edit.showField(); }
    void dataSetScrolled(int distance) override
    {
        Q_UNUSED(distance);
        m_edit.showField();
    }
    void editingChanged() override { m_edit.updateEditable(); }
    void updateData() override { m_edit.writeOrReport(true); }
    void focusControl(Field* field) override
    {
        if (field && field == m_edit.field())
            m_edit.setFocus(Qt::OtherFocusReason);
    }

private:
    DBEdit& m_edit;
};

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent), m_link(std::make_unique<Link>(*this))
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    showField();
}

DBEdit::~DBEdit() = default;

void DBEdit::setDataSource(DataSource* source)
{
    m_link->setDataSource(source); // tells activeChanged, which shows the field
}

DataSource* DBEdit::dataSource() const
{
    return m_link->dataSource();
}

Dataset* DBEdit::dataset() const
{
    return m_link->dataset();
}

void DBEdit::setDataField(const QString& fieldName)
{
    if (m_fieldName == fieldName)
        return;
    m_fieldName = fieldName;
    showField();
}

Field* DBEdit::field() const
{
    const Dataset* ds = m_link->dataset();
    if (!ds || !ds->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return ds->findField(m_fieldName);
}

bool DBEdit::canModify() const
{
    const Field* f = field();
    return f && !f->isCalculated() && !f->isReadOnly() && f->dataset().canModify();
}

QString DBEdit::textOf(const Field* field) const
{
    return field ? field->asString() : QString();
}

void DBEdit::writeText(Field& field, const QString& text)
{
    field.setAsString(text);
}

void DBEdit::showField()
{
    if (m_startingEdit)
        return;
    m_refused = false;
    m_reportPending = false;
    const Field* f = field();
    const QString shown = textOf(f);
    TypingLimit::set(this, f ? f->maxLength() : 0);
    if (text() != shown) {
        setText(shown);
        if (!hasFocus())
            setCursorPosition(0);
    }
    setModified(false);
    updateEditable();
}

void DBEdit::updateEditable()
{
    const bool editable = canModify();
    if (editable == m_editable && isReadOnly() == !editable)
        return;
    m_editable = editable;
    setReadOnly(!editable);
    // Not disabled (the text can still be selected and copied), but it looks so.
    if (editable) {
        setPalette(QPalette());
    } else {
        QPalette looks = QApplication::palette(this);
        looks.setColor(QPalette::Base, looks.color(QPalette::Window));
        setPalette(looks);
    }
}

void DBEdit::userEdited()
{
    m_refused = false; // a new text: a refusal of it is told again
    beginChange();
}

bool DBEdit::beginChange()
{
    Dataset* ds = dataset();
    if (!canModify() || !ds) {
        showField();
        return false;
    }
    if (ds->isEditing())
        return true;
    bool editing = false;
    {
        // Starting to edit an empty dataset appends a row: the user's text stays all the same.
        const QScopedValueRollback guard(m_startingEdit, true);
        try {
            editing = m_link->edit();
        } catch (const DatabaseError& e) {
            showMessage(MessageType::Error, e.message());
        } catch (const SilentAbort&) {
        }
    }
    if (!editing) {
        showField();
        return false;
    }
    updateEditable();
    return true;
}

bool DBEdit::commit()
{
    return writeOrReport(false);
}

bool DBEdit::writeOrReport(bool duringSave)
{
    Field* f = field();
    if (m_writing || !f || !isModified())
        return true;
    const QScopedValueRollback guard(m_writing, true);
    try {
        if (!f->dataset().isEditing() && !beginChange())
            return false;
        writeText(*f, text());
        // A value equal to the field's tells nothing: show the field's own form of it all the same.
        showField();
        return true;
    } catch (const DatabaseError& e) {
        refused(e.message());
        // The row is not saved with a value the user did not mean; the message has been shown.
        if (duringSave)
            throw SilentAbort();
    }
    return false;
}

void DBEdit::refused(const QString& message)
{
    if (m_refused && m_refusedText == text()) {
        // This text was refused and told already (or is about to be): once is enough.
        takeFocusBack();
        return;
    }
    m_refused = true;
    m_refusedText = text();
    if (m_leaving) {
        // The focus is on its way to another control, perhaps a button being clicked: the click
        // goes on first (a cancel drops the text, and nothing is told), then the refusal is told
        // and the edit takes the focus back.
        m_reportPending = true;
        QTimer::singleShot(0, this, [this, message] { tellPendingRefusal(message); });
        return;
    }
    showMessage(MessageType::Error, message);
    takeFocusBack();
}

void DBEdit::tellPendingRefusal(const QString& message)
{
    if (!m_reportPending || !m_refused || text() != m_refusedText)
        return; // the text is gone: the changes were dropped, or the field shown anew
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        // The click that took the focus away is not over yet.
        QTimer::singleShot(20, this, [this, message] { tellPendingRefusal(message); });
        return;
    }
    m_reportPending = false;
    showMessage(MessageType::Error, message);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void DBEdit::takeFocusBack()
{
    if (m_leaving) {
        // The focus is on its way to another widget: call it back once it has arrived.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
        return;
    }
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void DBEdit::reset()
{
    showField();
}

void DBEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (isModified()) {
            reset();
            selectAll();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!commit()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu, a popup or another application taking the focus is no leaving of the edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    const QScopedValueRollback leaving(m_leaving, true);
    commit();
}

} // namespace arenda
