#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

namespace arenda {

class DBGrid;
class Field;

// The in-place editors of a data grid and the drawing of its cells. The editor follows the
// field: a line edit for text (typing stops at the field's length in characters; a longer
// pasted text stays whole for the field to refuse), money and integers, whose text the field
// reads itself; a date-and-time edit with a drop-down calendar, where Delete empties the value
// (shown as "-"); a drop-down list of the looked-up rows for a lookup field, which writes the
// chosen row's key. Editors never
// write on their own: the grid writes them into the field when the edit is finished.
class CellEditors : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellEditors(DBGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // Fills an open editor anew with its field's value, whatever the user typed into it, and
    // selects a line editor's text.
    void refillEditor(QWidget* editor, const QModelIndex& index) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The editor that is open, and the cell it edits.
    QWidget* openEditor() const { return m_editor.data(); }
    QModelIndex openEditorIndex() const { return m_editorIndex; }

    // What an editor holds: text for typed cells, which the field reads itself; for a lookup,
    // the key of the chosen row of the looked-up dataset (null when none), which goes into the
    // lookup's key field; a date-time or null for a date-time cell.
    static QVariant editorValue(const QWidget* editor);
    // The editor is the drop-down list of a lookup field.
    static bool isLookupEditor(const QWidget* editor);
    // The user changed the editor since it was filled or last written.
    static bool isEditorModified(const QWidget* editor);
    static void markEditorUnmodified(QWidget* editor);
    // A date-time editor shows its lowest value as the empty value "-".
    static bool isEmptyDateTime(const QWidget* editor);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QWidget* makeEditor(QWidget* parent, const Field& field) const;
    void editorChanged(QWidget* editor) const;

    DBGrid* m_grid;
    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_editorIndex;
};

} // namespace arenda
