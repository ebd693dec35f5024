#pragma once

#include "controls/EditForDBLookup.h"
#include "controls/PopUpFormOptions.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QToolButton>

namespace arenda {

class DataSource;
class Dataset;
class Field;
class LocateObject;

class TPopUpForm;

// The texts of the lookup edit's unit.
namespace pelmodblookupedit {
inline QString scirculardatalink()
{
    return QStringLiteral("SCircularDataLink");
}
} // namespace pelmodblookupedit

// What the lookup edit shows when its key is not in the lookup dataset: nothing, the display
// texts of the record the lookup dataset stands on (the last one found), or the key itself.
enum TpelmoDBValueVariant
{
    rxufNone,
    rxufLastSuccessful,
    rxufOriginal
};

// Every character typed in the text box, before the control's own handling; the handler may
// change or clear it.
using TUTF8KeyPressEvent = std::function<void(QObject* Sender, QString& UTF8Key)>;

// One display text of the shown record with the display width of its field.
struct DisplayValue
{
    QString text;
    int width = 0;
};

// A data-aware control for picking a record of another table. It stores a key in one field of
// one dataset (the data source, e.g. the client key of an agreement) and shows, instead of the
// key, a describing text of a second dataset (the lookup source, e.g. the clients' one-line
// descriptions). The user picks a record from the drop-down list or types a part of its text:
// 500 ms after the last keystroke the list is searched and stands on the first matching record,
// and Enter takes it. The lookup dataset always stands on the record that is shown.
//
// The control is a container without a border of its own holding an inner text box that fills
// it and a flat drop-down button at its right edge. Everything runs on the GUI thread.
class TpelmoCustomDBLookupEdit : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinHeight = 21;
    static constexpr int SearchDelayMs = 500;

    explicit TpelmoCustomDBLookupEdit(QWidget* parent = nullptr);
    ~TpelmoCustomDBLookupEdit() override;

    // Splits a list of field names at ";" as LookupDisplay is split: names stand as they are,
    // a trailing ";" adds no name, a leading one gives an empty first name.
    static QStringList splitLookupDisplay(const QString& text);

    // Properties.
    DataSource* dataSource() const;
    void setDataSource(DataSource* source);
    const QString& dataField() const { return m_dataFieldName; }
    void setDataField(const QString& name);
    DataSource* lookupSource() const;
    void setLookupSource(DataSource* source);
    const QString& lookupField() const { return m_lookupFieldName; }
    void setLookupField(const QString& name) { m_lookupFieldName = name; }
    const QString& lookupDisplay() const { return m_lookupDisplay; }
    void setLookupDisplay(const QString& text);
    int lookupDisplayIndex() const { return m_lookupDisplayIndex; }
    void setLookupDisplayIndex(int index);
    const QString& emptyValue() const { return m_emptyValue; }
    void setEmptyValue(const QString& value) { m_emptyValue = value; }
    TpelmoDBValueVariant unfindedValue() const { return m_unfindedValue; }
    void setUnfindedValue(TpelmoDBValueVariant value) { m_unfindedValue = value; }
    bool onlyFromListValues() const { return m_onlyFromListValues; }
    void setOnlyFromListValues(bool only);
    bool directInput() const { return m_directInput; }
    void setDirectInput(bool direct);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool useFilterFeature() const;
    void setUseFilterFeature(bool use);
    bool searchOnlyFromBegin() const;
    void setSearchOnlyFromBegin(bool fromBegin);
    bool filterOnlyFromBegin() const;
    void setFilterOnlyFromBegin(bool fromBegin);
    TPopUpFormOptions& popUpFormOptions() { return *m_options; }
    void setPopUpFormOptions(const TPopUpFormOptions& options);
    int dropDownCount() const;
    void setDropDownCount(int count);
    int dropDownWidth() const;
    void setDropDownWidth(int width);
    int buttonWidth() const;
    void setButtonWidth(int width);
    QPixmap glyph() const { return m_glyph; }
    void setGlyph(const QPixmap& glyph);
    int numGlyphs() const { return m_numGlyphs; }
    void setNumGlyphs(int count);
    QColor emptyItemColor() const { return m_emptyItemColor; }
    void setEmptyItemColor(const QColor& color);
    bool displayAllFields() const { return m_displayAllFields; }
    void setDisplayAllFields(bool all);
    // The background of the text box; an invalid colour follows the parent.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    const TGetCellPropsEvent& onGetGridCellProps() const;
    void setOnGetGridCellProps(TGetCellPropsEvent handler);

    // Sees every typed character first and may change or clear it, so it is a handler of its
    // own rather than a signal; Sender is the control.
    TUTF8KeyPressEvent OnUTF8KeyPress;

    // The key: Null when KeyText is EmptyValue, else KeyText. Writing Null sets EmptyValue,
    // anything else its text: when the list is active, the control may change the data and
    // the data source's dataset can be edited, into the data field; else only as the key text.
    QVariant KeyValue() const;
    void setKeyValue(const QVariant& value);

    // State.
    const QString& KeyText() const { return m_keyText; }
    bool Located() const { return m_located; }
    bool ListActive() const { return m_listActive; }
    // The data field's value before the control's last write; nullopt when unassigned.
    const std::optional<QVariant>& SavedValue() const { return m_savedValue; }
    bool TextLocked() const { return m_textLocked; }
    const QStringList& DisplayFieldNames() const { return m_displayFieldNames; }
    const QList<DisplayValue>& DisplayValues() const { return m_displayValues; }
    // The fields the control works with now (nullptr when there is none).
    Field* dataFieldObject() const;
    Field* keyField() const;
    Field* displayField() const;

    // Children.
    QString text() const;
    TEditForDBLookup* textBox() const { return m_edit; }
    QToolButton* button() const { return m_button; }
    TPopUpForm* popup() const { return m_popup.get(); }
    QTimer* searchDelay() { return &m_searchDelay; }
    // Focused while the popup is open or the text box has the focus.
    bool Focused() const;

    // Operations.
    virtual void UpdateButtonBounds();
    virtual void ButtonAction();
    virtual void LookupDataSetChanged();
    virtual void LookupActiveChanged();
    void ShowPopup();
    void ClosePopup();
    // The popup's close handler: 1 a row was accepted (as Enter), 2 the popup closed, 3 the
    // list was cancelled (as Escape).
    void PopupClosed(int code);
    void UpdateReadOnlyState();
    void CheckNotCircular();
    void RefreshFromDataField();
    // Used by the popup while it opens.
    void setExitHandlerAttached(bool attached) { m_exitAttached = attached; }

signals:
    // The events, told by the control.
    void OnChangedText();      // the text box's text changed
    void OnChangedKeyValue();  // the key changed
    void OnChangedDataField(); // the control wrote into the data field
    void OnSelect();           // a record was taken from the open list by Enter or a click
    void OnClosePopup();       // the list closed
    void OnButtonClick();      // the drop-down button's action starts
    void OnClick();            // a click on the control itself, before the button's action
    void OnEnter();            // the focus came into the control
    void OnExit();             // the focus left the control

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class DataSourceLink;
    class LookupSourceLink;
    friend class DataSourceLink;
    friend class LookupSourceLink;

    Dataset* lookupDataset() const;
    bool locateKey();
    void DataLinkActiveChanged();
    void DataLinkRecordChanged(Field* field);
    void ChangeKeyText(const QString& text);
    void FillDisplayValues();
    void UpdateText();
    void SetKeyText(const QString& text);
    void TakeCurrentRecord();
    void WriteKeyToField();
    void setStrikeOut(bool strikeOut);
    void applyGlyph();
    void applyMinimumHeight(int heightBefore);
    void prepareSearch();

    // The text box's handlers.
    void textTyped();
    void searchDelayTimer();
    bool keyDown(QKeyEvent* event);
    bool characterTyped(QString& key);
    void escapePressed();
    void enterPressed();
    void textBoxExit();
    void textBoxMouseDown();
    void controlEnter();
    void controlExit();

    std::unique_ptr<LocateObject> m_locate;
    std::unique_ptr<DataSourceLink> m_dataLink;
    std::unique_ptr<LookupSourceLink> m_lookupLink;
    QPointer<QToolButton> m_button;
    QPointer<TEditForDBLookup> m_edit;
    std::unique_ptr<TPopUpFormOptions> m_options;
    std::unique_ptr<TPopUpForm> m_popup;
    QTimer m_searchDelay;

    QString m_dataFieldName;
    QString m_lookupFieldName;
    QString m_lookupDisplay;
    int m_lookupDisplayIndex = 0;
    QString m_emptyValue;
    TpelmoDBValueVariant m_unfindedValue = rxufNone;
    bool m_onlyFromListValues = false;
    bool m_directInput = true;
    bool m_readOnly = false;
    QPixmap m_glyph;
    int m_numGlyphs = 1;
    QColor m_emptyItemColor; // the window colour
    bool m_displayAllFields = false;
    QColor m_color;

    // Fields resolved at activation, with the dataset they belong to.
    Field* m_dataField = nullptr;
    Dataset* m_dataFieldDataset = nullptr;
    Field* m_keyField = nullptr;
    Field* m_displayField = nullptr;
    Dataset* m_lookupFieldsDataset = nullptr;

    QString m_keyText;
    bool m_located = false;
    bool m_listActive = false;
    std::optional<QVariant> m_savedValue;
    bool m_textLocked = false;
    QStringList m_displayFieldNames;
    QList<DisplayValue> m_displayValues;
    bool m_exitAttached = true;
    int m_boundsHeight = -1; // the height the last change of the bounds left
    bool m_destroying = false;
};

// The lookup edit as forms use it: the drop-down list opens only for this class.
class TpelmoDBLookupEdit : public TpelmoCustomDBLookupEdit
{
    Q_OBJECT
public:
    explicit TpelmoDBLookupEdit(QWidget* parent = nullptr) : TpelmoCustomDBLookupEdit(parent) {}
};

} // namespace arenda
