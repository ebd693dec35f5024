#include "controls/CellEditors.h"

#include "controls/DBGrid.h"
#include "controls/DBGridModel.h"
#include "controls/TypingLimit.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/Field.h"
#include "dataset/ProgramLocale.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>

namespace arenda {

namespace {

// Dynamic properties of an editor: the value it was filled with, and whether it was filled.
constexpr const char* InitialValue = "arendaInitialValue";
// A separate flag is needed because an empty initial value is an invalid QVariant, and setting a
// dynamic property to that removes it. A missing InitialValue thus cannot tell an empty cell from
// an editor not yet filled.
constexpr const char* Filled = "arendaFilled";
// The editor is the drop-down list of a lookup field.
constexpr const char* LookupEditor = "arendaLookupEditor";

// Stands for "no date" inside the editor, since QDateTimeEdit cannot hold an empty value. It is
// also the editor's minimum, and editorValue() turns it back into an invalid QVariant.
QDateTime emptyDateTime()
{
    return makeDateTime(QDate(100, 1, 1));
}

// The editor shows hours and minutes only, so seconds are dropped rather than stored unseen:
// 14:37:52 gives 14:37:00.
QDateTime nowToTheMinute()
{
    const QDateTime now = currentDateTime();
    return makeDateTime(now.date(), QTime(now.time().hour(), now.time().minute()));
}

// Two invalid values are equal, but an invalid one differs from a valid empty string.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

} // namespace

CellEditors::CellEditors(DBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget* CellEditors::makeEditor(QWidget* parent, const Field& field) const
{
    if (field.isLookup()) {
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        combo->setEditable(false);
        combo->setMaxVisibleItems(16);
        // Each name carries its row's key: names need not be unique, the key is what is written.
        Dataset* lookup = field.lookupDataset();
        const Field* result = lookup ? lookup->findField(field.lookupResultFieldName()) : nullptr;
        const Field* key = lookup ? lookup->findField(field.lookupKeyFieldName()) : nullptr;
        if (result && key) {
            const int count = lookup->isActive() ? lookup->recordCount() : 0;
            for (int i = 0; i < count; ++i)
                combo->addItem(result->textOf(lookup->valueAt(i, *result)), lookup->valueAt(i, *key));
        }
        combo->setProperty(LookupEditor, true);
        connect(combo, &QComboBox::currentIndexChanged, combo, [this, combo] { editorChanged(combo); });
        return combo;
    }
    if (field.kind() == FieldKind::DateTime) {
        auto* edit = new QDateTimeEdit(parent);
        edit->setFrame(false);
        edit->setTimeSpec(Qt::UTC);
        edit->setLocale(programLocale());
        edit->setDisplayFormat(shortDateFormat(programLocale()) + QStringLiteral(" HH:mm"));
        edit->setCalendarPopup(true);
        edit->setMinimumDateTime(emptyDateTime());
        edit->setSpecialValueText(QStringLiteral("-"));
        connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [this, edit] { editorChanged(edit); });
        return edit;
    }
    auto* line = new QLineEdit(parent);
    line->setFrame(false);
    TypingLimit::set(line, field.maxLength());
    line->setAlignment(field.alignment() | Qt::AlignVCenter);
    connect(line, &QLineEdit::textEdited, line, [this, line] { editorChanged(line); });
    return line;
}

QWidget* CellEditors::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    Q_UNUSED(option);
    const Field* field = m_grid->gridModel()->fieldAt(index.column());
    if (!field)
        return nullptr;
    QWidget* editor = makeEditor(parent, *field);
    // Keeps the cell's painted text from showing through the editor.
    editor->setAutoFillBackground(true);
    bool enable = editor->isEnabled();
    m_grid->editorEnable(enable);
    editor->setEnabled(enable);
    m_editor = editor;
    // A persistent index follows its cell when rows are inserted or removed while the editor is
    // open.
    m_editorIndex = QPersistentModelIndex(index);
    return editor;
}

void CellEditors::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Another editor may have been opened before this one is destroyed; its record must then stay.
    if (editor == m_editor) {
        m_editor.clear();
        m_editorIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

void CellEditors::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The view refills an open editor when its cell changes; what the user typed stays.
    if (editor->property(Filled).toBool() && isEditorModified(editor))
        return;
    const Field* field = m_grid->gridModel()->fieldAt(index.column());
    Dataset* ds = m_grid->dataset();
    if (!field || !ds)
        return;
    QVariant value;
    try {
        value = ds->valueAt(index.row(), *field);
    } catch (...) {
        // A value that cannot be read is shown as empty instead of letting the exception out into
        // the view.
        value = QVariant();
    }
    // On a refill the editor is already marked as filled, so without the blocker setting its
    // content would be reported to the grid as a change by the user.
    const QSignalBlocker blocker(editor);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The row's own key chooses the item, so an equal name of another row is never shown.
        QVariant key;
        if (const Field* keyField = field->isLookup() ? ds->findField(field->keyFieldName()) : nullptr) {
            try {
                key = ds->valueAt(index.row(), *keyField);
            } catch (...) {
                key = QVariant();
            }
        }
        // findData() gives -1 for a key absent from the list, so the editor then shows no item,
        // just as for an empty key.
        combo->setCurrentIndex(key.isValid() ? combo->findData(key) : -1);
    } else if (auto* edit = qobject_cast<QDateTimeEdit*>(editor)) {
        edit->setDateTime(value.isValid() ? value.toDateTime() : emptyDateTime());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(field->textOf(value));
    }
    // The baseline is read back from the editor, not taken from the dataset, so whatever the
    // widget does to the value, such as cutting a long text, does not count as an edit.
    editor->setProperty(InitialValue, editorValue(editor));
    editor->setProperty(Filled, true);
}

void CellEditors::refillEditor(QWidget* editor, const QModelIndex& index) const
{
    if (!editor || !index.isValid())
        return;
    editor->setProperty(Filled, false);
    setEditorData(editor, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
}

// The view's request to save goes to the grid, which writes to the dataset; the model is not
// written here.
void CellEditors::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(model);
    Q_UNUSED(index);
    m_grid->commitEditor(editor);
}

// Gives what would be written: the key of the chosen item, not its name. A cleared text line gives
// a valid empty string, whereas a cleared list or date gives an invalid QVariant.
QVariant CellEditors::editorValue(const QWidget* editor)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->currentIndex() < 0 ? QVariant() : combo->currentData();
    if (const auto* edit = qobject_cast<const QDateTimeEdit*>(editor)) {
        if (isEmptyDateTime(edit))
            return QVariant();
        const QDateTime dt = edit->dateTime();
        return QVariant(makeDateTime(dt.date(), dt.time()));
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return QVariant(line->text());
    return QVariant();
}

bool CellEditors::isLookupEditor(const QWidget* editor)
{
    return editor && editor->property(LookupEditor).toBool();
}

// Compares content, not keystrokes: "abc" changed to "abcd" and back to "abc" is unmodified.
bool CellEditors::isEditorModified(const QWidget* editor)
{
    return editor && !sameValue(editorValue(editor), editor->property(InitialValue));
}

// Makes the present content the new baseline, after which setEditorData() may refill the editor
// again.
void CellEditors::markEditorUnmodified(QWidget* editor)
{
    if (editor)
        editor->setProperty(InitialValue, editorValue(editor));
}

bool CellEditors::isEmptyDateTime(const QWidget* editor)
{
    const auto* edit = qobject_cast<const QDateTimeEdit*>(editor);
    return edit && edit->dateTime() <= edit->minimumDateTime();
}

// Changes made before the first fill are part of building the editor and are not reported.
void CellEditors::editorChanged(QWidget* editor) const
{
    if (editor->property(Filled).toBool())
        m_grid->editorChanged(editor);
}

// Returning true keeps the event from the editor and from the base delegate, whose own Enter and
// Escape handling would otherwise commit or close the editor past the grid.
bool CellEditors::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    auto* dateEdit = qobject_cast<QDateTimeEdit*>(editor);

    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the numeric keypad carry this modifier; without removing it, keypad Enter would
        // not count as unmodified.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers == Qt::NoModifier) {
                m_grid->editorEnterPressed(editor);
                return true;
            }
            break;
        case Qt::Key_Escape:
            if (modifiers == Qt::NoModifier) {
                m_grid->editorEscapePressed(editor);
                return true;
            }
            break;
        // Clears a date or a list as a whole. In a text line the key goes on and deletes
        // characters as usual.
        case Qt::Key_Delete:
            if (modifiers == Qt::NoModifier) {
                if (dateEdit) {
                    dateEdit->setDateTime(emptyDateTime());
                    return true;
                }
                if (auto* combo = qobject_cast<QComboBox*>(editor)) {
                    combo->setCurrentIndex(-1);
                    return true;
                }
            }
            break;
        default:
            // An empty date starts from now: a step shows now, a digit is typed over it.
            if (dateEdit && isEmptyDateTime(dateEdit)) {
                const bool digit = !key->text().isEmpty() && key->text().at(0).isDigit();
                const bool step = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                                  key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
                if (digit || step)
                    dateEdit->setDateTime(nowToTheMinute());
                // The step is used up by showing now: at 14:37 the first Up shows 14:37 and only
                // the next one moves a section. A digit goes on to the editor instead.
                if (step)
                    return true;
            }
            break;
        }
    } else if (event->type() == QEvent::MouseButtonPress && dateEdit && isEmptyDateTime(dateEdit)) {
        // The calendar of an empty date opens on today.
        QStyleOptionComboBox opt;
        // With a calendar popup the date editor is laid out like an editable combo box, so the
        // style is asked for the arrow's place that way. Clicks elsewhere leave the date empty.
        opt.initFrom(dateEdit);
        opt.editable = true;
        opt.frame = dateEdit->hasFrame();
        opt.subControls = QStyle::SC_All;
        const QRect arrow =
            dateEdit->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, dateEdit);
        if (arrow.contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            dateEdit->setDateTime(nowToTheMinute());
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void CellEditors::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    const DBGrid::Options options = m_grid->options();
    if (!options.testFlag(DBGrid::AlwaysShowSelection) && !m_grid->hasFocus())
        opt.state &= ~QStyle::State_Selected;
    if (m_grid->onRowStyle) {
        const DBGrid::RowStyle style = m_grid->onRowStyle(index.row());
        if (style.foreground.isValid())
            opt.palette.setColor(QPalette::Text, style.foreground);
        if (style.bold) {
            opt.font.setBold(true);
            // The metrics are a separate member of the option and do not follow the font by
            // themselves.
            opt.fontMetrics = QFontMetrics(opt.font);
        }
    }
    QStyledItemDelegate::paint(painter, opt, index);

    // The view draws both kinds of lines itself; one kind alone is drawn here.
    const bool colLines = options.testFlag(DBGrid::ColLines);
    const bool rowLines = options.testFlag(DBGrid::RowLines);
    // True when exactly one kind of line is switched on.
    if (colLines != rowLines) {
        const int hint = m_grid->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, m_grid);
        painter->save();
        painter->setPen(QColor::fromRgba(static_cast<QRgb>(hint)));
        if (colLines)
            painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        else
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        painter->restore();
    }
    // Called last, so it can draw over the finished cell, and with the option as adjusted for
    // selection and row style.
    if (m_grid->onDrawColumnCell)
        m_grid->onDrawColumnCell(m_grid, painter, opt, index);
}

} // namespace arenda
