#pragma once

#include <QLineEdit>
#include <QString>
#include <memory>

namespace arenda {

class DataSource;
class Dataset;
class Field;

// A single-line edit bound to one field of a data source. It shows the field's text of the
// current row and follows the dataset (opened, closed, scrolled, changed). Unbound, or on a
// closed dataset, it is empty and read-only. The first change the user makes puts the dataset
// into edit state; the text is written into the field when the edit loses the focus, on Enter
// and when the dataset is about to save the row. A value the field refuses is reported once in
// an error box (again only after the user changed the text); the user's text stays, the edit
// takes the focus back and a save of the row stops without a further message. When the focus
// was leaving for another control, the report waits until that control's click is over, so a
// cancel that drops the row's changes (and with them the text) tells nothing. Escape brings
// back the field's value, leaving the rest of the row as it is. Typing stops at the field's
// length in characters (TypingLimit); a longer pasted text stays whole, and the field refuses it.
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    Dataset* dataset() const;
    void setDataField(const QString& fieldName);
    const QString& dataField() const { return m_fieldName; }
    // The bound field of the open dataset; nullptr when unbound, closed or unknown.
    Field* field() const;
    // The user may change the field through the edit.
    bool canModify() const;

    // Writes the user's change into the field. A refused value is reported (unless that text was
    // reported already), the text stays and the edit takes the focus back; false then. True when
    // there was nothing to write.
    bool commit();
    // Shows the field's value again, dropping the user's change.
    void reset();

protected:
    // The text that shows the field's value (field is nullptr when there is none).
    virtual QString textOf(const Field* field) const;
    // Writes the user's text into the field; raises a DatabaseError when the field refuses it.
    virtual void writeText(Field& field, const QString& text);
    // The user is about to change the text or has just changed it: starts editing the row.
    // False (and the field's value shown again) when the row cannot be edited.
    bool beginChange();

    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Link;
    friend class Link;

    void showField();
    void updateEditable();
    void userEdited();
    // Writes a changed text into the field. A refused value is reported and the edit takes the
    // focus back; during a save the save is then stopped without a further message.
    bool writeOrReport(bool duringSave);
    // Tells that the field refused the text, once for each text the user typed.
    void refused(const QString& message);
    void tellPendingRefusal(const QString& message);
    void takeFocusBack();

    std::unique_ptr<Link> m_link;
    QString m_fieldName;
    bool m_editable = false;
    bool m_startingEdit = false; // the row is being put into edit state by the edit itself
    bool m_writing = false;
    bool m_leaving = false;       // the focus is leaving the edit
    bool m_refused = false;       // the field refused m_refusedText, and it has been (or will be) told
    bool m_reportPending = false; // the refusal is told once the focus has left
    QString m_refusedText;
};

} // namespace arenda
