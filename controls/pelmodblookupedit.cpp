#include "controls/pelmodblookupedit.h"

#include "base/Dialogs.h"
#include "controls/EditForDBLookup.h"
#include "controls/LocateObject.h"
#include "controls/PopUpForm.h"
#include "controls/PopUpGrid.h"
#include "dataset/DataLink.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseError.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QToolButton>

namespace arenda {

// The link to the data source: the key field's dataset.
class TpelmoCustomDBLookupEdit::DataSourceLink : public DataLink
{
public:
    explicit DataSourceLink(TpelmoCustomDBLookupEdit& control) : m_control(control) {}
    TpelmoCustomDBLookupEdit& control() const { return m_control; }

    void activeChanged() override { m_control.DataLinkActiveChanged(); }
    void recordChanged(Field* field) override { m_control.DataLinkRecordChanged(field); }
    // A null field means that the whole record may differ, so DataLinkRecordChanged skips its test
    // for the bound field and reads the key again.
    void dataSetChanged() override { m_control.DataLinkRecordChanged(nullptr); }
    void dataSetScrolled(int) override { m_control.DataLinkRecordChanged(nullptr); }
    // The control writes at the moment of choice, never when the row is saved.
    void updateData() override {}
    void focusControl(Field* field) override
    {
        // A request for another field of the same dataset is ignored. The focus lands in the text
        // box, which is the control's focus proxy.
        if (field && field == m_control.dataFieldObject() && m_control.isEnabled() && m_control.isVisible())
            m_control.setFocus(Qt::OtherFocusReason);
    }

private:
    TpelmoCustomDBLookupEdit& m_control;
};

// The link to the lookup source, with its callbacks. The lookup dataset's fields change only
// when it is opened, so a change of its layout comes as its activation.
class TpelmoCustomDBLookupEdit::LookupSourceLink : public DataLink
{
public:
    using Callback = std::function<void(Dataset*)>;
    Callback onActiveChanged;
    Callback onDataSetChanged;

    void activeChanged() override { call(onActiveChanged); }
    void dataSetChanged() override { call(onDataSetChanged); }
    void dataSetScrolled(int) override { call(onDataSetChanged); }

private:
    void call(const Callback& callback)
    {
        // Calling an empty std::function throws, so a notification that comes while no callback is
        // assigned is dropped.
        if (callback)
            callback(dataset());
    }
};

// ---------------------------------------------------------------------------------------------
// Construction

TpelmoCustomDBLookupEdit::TpelmoCustomDBLookupEdit(QWidget* parent) : QWidget(parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("Button"));
    resize(100, QLineEdit().sizeHint().height());

    m_locate = std::make_unique<LocateObject>();
    // Created before the popup, which receives a pointer to these options at the end of the
    // constructor.
    m_options = std::make_unique<TPopUpFormOptions>(this);

    m_lookupLink = std::make_unique<LookupSourceLink>();
    m_lookupLink->onActiveChanged = [this](Dataset*) { LookupActiveChanged(); };
    m_lookupLink->onDataSetChanged = [this](Dataset*) { LookupDataSetChanged(); };
    m_dataLink = std::make_unique<DataSourceLink>(*this);

    m_edit = new TEditForDBLookup(this);
    m_edit->setObjectName(QStringLiteral("TextBox"));
    m_edit->clear();
    m_edit->onCharacter = [this](QString& key) {
        // Starts as true, so a key whose handling is broken off before it gives a result counts as
        // consumed and is not passed on as unhandled.
        bool consumed = true;
        runHandler([&] { consumed = characterTyped(key); });
        return consumed;
    };
    m_edit->onKeyDown = [this](QKeyEvent* event) {
        bool consumed = true;
        runHandler([&] { consumed = keyDown(event); });
        return consumed;
    };
    m_edit->onExit = [this] { runHandler([this] { textBoxExit(); }); };
    m_edit->onMouseDown = [this] { runHandler([this] { textBoxMouseDown(); }); };
    m_edit->onControlEnter = [this] { controlEnter(); };
    m_edit->onControlExit = [this] { controlExit(); };
    connect(m_edit, &QLineEdit::textEdited, this, [this] { runHandler([this] { textTyped(); }); });

    m_button->setAutoRaise(true);
    // A click on the button leaves the focus in the text box; taking it would run textBoxExit,
    // which closes the list, just before ButtonAction looks whether the list is open.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_glyph = QPixmap(QStringLiteral(":/lookup/pelmodblookupeditADown.png"));
    applyGlyph();

    // Reads the lookup link and sets both the text box and the button, so it runs after all three
    // have been created.
    UpdateReadOnlyState();
    connect(m_button, &QToolButton::clicked, this, [this] { runHandler([this] { ButtonAction(); }); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint); // the control keeps the bounds it is given
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_button->setFixedWidth(23);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);

    m_popup = std::make_unique<TPopUpForm>(
        this, 0, [this](int code, const QStringList&) { runHandler([this, code] { PopupClosed(code); }); });
    m_popup->ApplyOptions(m_options.get());

    // A QTimer repeats unless told otherwise; searchDelayTimer stops it first, which gives one
    // search for a pause in the typing.
    m_searchDelay.setInterval(SearchDelayMs);
    connect(&m_searchDelay, &QTimer::timeout, this, [this] { runHandler([this] { searchDelayTimer(); }); });
}

TpelmoCustomDBLookupEdit::~TpelmoCustomDBLookupEdit()
{
    // LookupActiveChanged reads this flag and leaves out the refresh from the data field while the
    // control is being taken down.
    m_destroying = true;
    m_searchDelay.stop();
    if (m_edit) {
        // The text box may lose the focus while it goes: nothing is handled any more.
        m_edit->disconnect(this);
        m_edit->onCharacter = nullptr;
        m_edit->onKeyDown = nullptr;
        m_edit->onExit = nullptr;
        m_edit->onMouseDown = nullptr;
        m_edit->onControlEnter = nullptr;
        m_edit->onControlExit = nullptr;
    }
    m_popup->hide();
    m_locate.reset();
    m_dataLink.reset();
    m_lookupLink.reset();
    // The QPointer members become null when their widgets are deleted, so the tests of m_button
    // and m_edit in the other methods still hold from here on.
    delete m_button.data();
    delete m_edit.data();
    m_displayFieldNames.clear();
    m_displayValues.clear();
    // The popup was given a pointer to the options, so it goes before them.
    m_popup.reset();
    m_options.reset();
}

QStringList TpelmoCustomDBLookupEdit::splitLookupDisplay(const QString& text)
{
    // Takes one name off the front in each round. "A;B;" gives "A" and "B", because the rest is
    // empty after the second semicolon; "A;;B" gives "A", an empty name and "B". An empty text
    // gives an empty list, for which no display index is in range.
    QStringList names;
    QString rest = text;
    while (!rest.isEmpty()) {
        const int semicolon = rest.indexOf(QLatin1Char(';'));
        if (semicolon >= 0) {
            names << rest.left(semicolon);
            rest = rest.mid(semicolon + 1);
        } else {
            names << rest;
            rest.clear();
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Properties

DataSource* TpelmoCustomDBLookupEdit::dataSource() const
{
    return m_dataLink->dataSource();
}

void TpelmoCustomDBLookupEdit::setDataSource(DataSource* source)
{
    m_dataLink->setDataSource(source);
    RefreshFromDataField();
}

void TpelmoCustomDBLookupEdit::setDataField(const QString& name)
{
    if (name == m_dataFieldName)
        return;
    m_dataFieldName = name;
    // The new name needs its field resolved again, and the same call then reads the key from it.
    DataLinkActiveChanged();
}

DataSource* TpelmoCustomDBLookupEdit::lookupSource() const
{
    return m_lookupLink->dataSource();
}

// Without a source the key falls back to m_emptyValue. The list is inactive by then, so SetKeyText
// changes the key text alone and the data field keeps its value. With a source, the present key is
// looked up in the new dataset, for which the locator must already have been given that dataset.
void TpelmoCustomDBLookupEdit::setLookupSource(DataSource* source)
{
    m_lookupLink->setDataSource(source);
    m_locate->setDataset(m_lookupLink->dataset());
    // ListActive was worked out again by the link's activation (LookupActiveChanged).
    if (!source)
        setKeyValue(QVariant());
    else
        RefreshFromDataField();
    m_popup->setLookupSource(source);
    // The button is enabled only with a lookup source, so its state is worked out after the link
    // has the new one.
    UpdateReadOnlyState();
}

void TpelmoCustomDBLookupEdit::setLookupDisplay(const QString& text)
{
    if (text == m_lookupDisplay)
        return;
    m_lookupDisplay = text;
    // Split before the field is resolved, because the display index points into this list. An
    // index outside it leaves no display field.
    m_displayFieldNames = splitLookupDisplay(text);
    Dataset* lookup = m_lookupLink->dataset();
    m_displayField = nullptr;
    if (m_lookupLink->isActive() && !text.isEmpty() && m_lookupDisplayIndex >= 0 &&
        m_lookupDisplayIndex < m_displayFieldNames.size())
        m_displayField = lookup->fieldByName(m_displayFieldNames.at(m_lookupDisplayIndex));
    FillDisplayValues();
    m_popup->setLookupDisplay(text);
}

void TpelmoCustomDBLookupEdit::setLookupDisplayIndex(int index)
{
    if (index == m_lookupDisplayIndex)
        return;
    m_lookupDisplayIndex = index;
    m_popup->setLookupDisplayIndex(index);
}

void TpelmoCustomDBLookupEdit::setOnlyFromListValues(bool only)
{
    m_onlyFromListValues = only;
    // The strike-out marks a text that is not in the list, which has a meaning only in the
    // list-only mode; UpdateText no longer touches it once the mode is off.
    if (!only)
        setStrikeOut(false);
}

void TpelmoCustomDBLookupEdit::setDirectInput(bool direct)
{
    if (direct == m_directInput)
        return;
    m_directInput = direct;
    UpdateReadOnlyState();
}

void TpelmoCustomDBLookupEdit::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateReadOnlyState();
}

bool TpelmoCustomDBLookupEdit::useFilterFeature() const
{
    return m_popup->UseFilterFeature;
}

void TpelmoCustomDBLookupEdit::setUseFilterFeature(bool use)
{
    m_popup->UseFilterFeature = use;
}

bool TpelmoCustomDBLookupEdit::searchOnlyFromBegin() const
{
    return m_popup->SearchOnlyFromBegin;
}

void TpelmoCustomDBLookupEdit::setSearchOnlyFromBegin(bool fromBegin)
{
    m_popup->SearchOnlyFromBegin = fromBegin;
}

bool TpelmoCustomDBLookupEdit::filterOnlyFromBegin() const
{
    return m_popup->FilterOnlyFromBegin;
}

void TpelmoCustomDBLookupEdit::setFilterOnlyFromBegin(bool fromBegin)
{
    m_popup->FilterOnlyFromBegin = fromBegin;
}

void TpelmoCustomDBLookupEdit::setPopUpFormOptions(const TPopUpFormOptions& options)
{
    // The values are taken over into the existing object instead of replacing it, so the pointer
    // the popup holds stays good.
    m_options->Assign(options);
    m_popup->ApplyOptions(m_options.get());
}

int TpelmoCustomDBLookupEdit::dropDownCount() const
{
    return m_options->dropDownCount();
}

void TpelmoCustomDBLookupEdit::setDropDownCount(int count)
{
    m_options->setDropDownCount(count);
}

int TpelmoCustomDBLookupEdit::dropDownWidth() const
{
    return m_options->dropDownWidth();
}

void TpelmoCustomDBLookupEdit::setDropDownWidth(int width)
{
    m_options->setDropDownWidth(width);
}

const TGetCellPropsEvent& TpelmoCustomDBLookupEdit::onGetGridCellProps() const
{
    return m_options->onGetCellProps();
}

void TpelmoCustomDBLookupEdit::setOnGetGridCellProps(TGetCellPropsEvent handler)
{
    m_options->setOnGetCellProps(std::move(handler));
    m_popup->ApplyOptions(m_options.get());
}

int TpelmoCustomDBLookupEdit::buttonWidth() const
{
    return m_button ? m_button->width() : 0;
}

void TpelmoCustomDBLookupEdit::setButtonWidth(int width)
{
    if (m_button)
        m_button->setFixedWidth(width);
}

void TpelmoCustomDBLookupEdit::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    applyGlyph();
}

void TpelmoCustomDBLookupEdit::setNumGlyphs(int count)
{
    // applyGlyph divides by this count, so 0 or a negative number becomes 1.
    m_numGlyphs = std::max(1, count);
    applyGlyph();
}

void TpelmoCustomDBLookupEdit::applyGlyph()
{
    if (!m_button)
        return;
    // A strip of several glyphs holds the normal picture first and the disabled one second.
    QIcon icon;
    if (!m_glyph.isNull()) {
        // A strip 46 pixels wide with 2 glyphs gives pictures of 23 pixels, the normal one from x
        // = 0 and the disabled one from x = 23. The division drops a remainder: 47 pixels also
        // give 23. Pictures after the second are not used.
        const int width = m_glyph.width() / m_numGlyphs;
        icon.addPixmap(m_glyph.copy(0, 0, width, m_glyph.height()), QIcon::Normal);
        if (m_numGlyphs >= 2)
            icon.addPixmap(m_glyph.copy(width, 0, width, m_glyph.height()), QIcon::Disabled);
        m_button->setIconSize(QSize(width, m_glyph.height()));
    }
    m_button->setIcon(icon);
}

void TpelmoCustomDBLookupEdit::setEmptyItemColor(const QColor& color)
{
    if (color == m_emptyItemColor)
        return;
    m_emptyItemColor = color;
    update();
}

void TpelmoCustomDBLookupEdit::setDisplayAllFields(bool all)
{
    if (all == m_displayAllFields)
        return;
    m_displayAllFields = all;
    update();
}

void TpelmoCustomDBLookupEdit::setColor(const QColor& color)
{
    m_color = color;
    if (!m_edit)
        return;
    QPalette p = m_edit->palette();
    p.setColor(QPalette::Base, color.isValid() ? color : palette().color(QPalette::Base));
    m_edit->setPalette(p);
}

// ---------------------------------------------------------------------------------------------
// The key

QVariant TpelmoCustomDBLookupEdit::KeyValue() const
{
    // With an empty value of "0", the key text "0" reads as an invalid QVariant, while "15" is
    // returned as the string "15".
    if (m_keyText == m_emptyValue)
        return QVariant();
    return QVariant(m_keyText);
}

void TpelmoCustomDBLookupEdit::setKeyValue(const QVariant& value)
{
    // The condition covers both tests: an invalid and a null QVariant give m_emptyValue, and the
    // number 15 gives "15". SetKeyText then decides whether the data field is written.
    SetKeyText(!value.isValid() || value.isNull() ? m_emptyValue : value.toString());
}

// The kept pointer counts only while the link still has the dataset it was resolved from and that
// dataset is open. After a change of source or a close the result is null, so code that needs the
// field should ask here and not read m_dataField directly.
Field* TpelmoCustomDBLookupEdit::dataFieldObject() const
{
    Dataset* ds = m_dataLink ? m_dataLink->dataset() : nullptr;
    if (!m_dataField || !ds || ds != m_dataFieldDataset || !ds->isActive())
        return nullptr;
    return m_dataField;
}

Field* TpelmoCustomDBLookupEdit::keyField() const
{
    Dataset* ds = lookupDataset();
    // The same rule as for the data field: a key field resolved from another lookup dataset, or
    // from one now closed, is not handed out.
    return m_keyField && ds && ds == m_lookupFieldsDataset && ds->isActive() ? m_keyField : nullptr;
}

Field* TpelmoCustomDBLookupEdit::displayField() const
{
    Dataset* ds = lookupDataset();
    return m_displayField && ds && ds->isActive() ? m_displayField : nullptr;
}

Dataset* TpelmoCustomDBLookupEdit::lookupDataset() const
{
    // The link does not exist early in construction and late in destruction; null then stands for
    // no lookup dataset.
    return m_lookupLink ? m_lookupLink->dataset() : nullptr;
}

bool TpelmoCustomDBLookupEdit::locateKey()
{
    // The callers put the result into m_located before they run UpdateText, which chooses the
    // shown text by it.
    return m_locate->Locate(m_lookupFieldName, m_keyText, true, false);
}

// Locating a key moves the lookup dataset. If it were also the data dataset, showing a key would
// move away from the record that holds it. Two different sources may share one dataset, so both
// the sources and the datasets are compared. Both activation handlers call this, whichever side
// opens last.
void TpelmoCustomDBLookupEdit::CheckNotCircular()
{
    if (!m_dataLink->isActive())
        return;
    if ((m_dataLink->dataSource() && m_dataLink->dataSource() == m_lookupLink->dataSource()) ||
        (m_dataLink->dataset() && m_dataLink->dataset() == m_lookupLink->dataset()))
        throw DatabaseError(pelmodblookupedit::scirculardatalink());
}

void TpelmoCustomDBLookupEdit::DataLinkActiveChanged()
{
    // Cleared before anything that can throw, so a circular link or a failed field search leaves
    // no pointer from the earlier dataset.
    m_dataField = nullptr;
    m_dataFieldDataset = nullptr;
    if (m_dataLink->isActive() && !m_dataFieldName.isEmpty()) {
        CheckNotCircular();
        Dataset* ds = m_dataLink->dataset();
        m_dataField = ds->fieldByName(m_dataFieldName);
        m_dataFieldDataset = ds;
    }
    DataLinkRecordChanged(nullptr);
}

void TpelmoCustomDBLookupEdit::DataLinkRecordChanged(Field* field)
{
    Field* boundField = dataFieldObject();
    // A change of some other field of the record cannot alter the key.
    if (field && field != boundField)
        return;
    if (boundField)
        ChangeKeyText(boundField->isNull() ? QString() : boundField->asString());
    else
        ChangeKeyText(m_emptyValue);
}

void TpelmoCustomDBLookupEdit::ChangeKeyText(const QString& text)
{
    if (text == m_keyText)
        return;
    m_keyText = text;
    Dataset* lookup = lookupDataset();
    if (lookup && lookup->isActive()) {
        m_located = locateKey();
        UpdateText();
    }
    emit OnChangedKeyValue();
}

void TpelmoCustomDBLookupEdit::LookupActiveChanged()
{
    // Everything resolved from the earlier dataset is dropped first, so an exception or a failed
    // condition below leaves the list without old fields.
    m_listActive = false;
    m_keyField = nullptr;
    m_displayField = nullptr;
    m_lookupFieldsDataset = nullptr;
    Dataset* lookup = lookupDataset();
    // The list counts as active only with an open link, a named key field and an index inside the
    // display names. For "NAME;CITY" the indexes 0 and 1 fit, while 2 leaves the list inactive,
    // and SetKeyText then does not write to the data field.
    if (m_lookupLink->isActive() && !m_lookupFieldName.isEmpty() && m_lookupDisplayIndex >= 0 &&
        m_lookupDisplayIndex < m_displayFieldNames.size()) {
        CheckNotCircular();
        m_keyField = lookup->fieldByName(m_lookupFieldName);
        m_lookupFieldsDataset = lookup;
        m_listActive = true;
        m_displayField = lookup->fieldByName(m_displayFieldNames.at(m_lookupDisplayIndex));
    }
    // The locator needs the new dataset before the refresh below, which looks up the key with it.
    m_locate->setDataset(lookup);
    if (!m_destroying && m_listActive && dataFieldObject())
        RefreshFromDataField();
}

void TpelmoCustomDBLookupEdit::RefreshFromDataField()
{
    if (Field* boundField = dataFieldObject()) {
        if (boundField->isNull()) {
            m_keyText = m_emptyValue;
            m_located = false;
        } else {
            const QString text = boundField->asString();
            if (m_keyText != text) {
                m_keyText = text;
                emit OnChangedKeyValue();
            }
            m_located = locateKey();
        }
    } else if (m_keyText == m_emptyValue) {
        m_located = false;
    } else {
        m_located = locateKey();
    }
    UpdateText();
}

void TpelmoCustomDBLookupEdit::FillDisplayValues()
{
    // The list is built anew from one of several cases. A null data field gives a single entry
    // with the empty value; a located key gives one entry for each display field. For a key "17"
    // that is not found, rxufOriginal gives the one entry "17", rxufLastSuccessful reads the
    // record the lookup stands on, and rxufNone leaves the list empty, which empties the text box.
    m_displayValues.clear();
    Field* boundField = dataFieldObject();
    if (boundField && boundField->isNull()) {
        m_displayValues.append({m_emptyValue, 0});
        return;
    }
    if (!m_lookupLink->isActive())
        return;
    if (m_located || m_unfindedValue == rxufLastSuccessful) {
        Dataset* lookup = lookupDataset();
        for (const QString& name : m_displayFieldNames) {
            const Field* f = lookup->fieldByName(name);
            m_displayValues.append({f->displayText(), f->displayWidth()});
        }
    } else if (m_unfindedValue == rxufOriginal) {
        m_displayValues.append({m_keyText, 0});
    }
}

void TpelmoCustomDBLookupEdit::setStrikeOut(bool strikeOut)
{
    if (!m_edit || m_edit->font().strikeOut() == strikeOut)
        return;
    // Built from the control's own font, so the text box differs from it in the strike-out alone.
    QFont f = font();
    f.setStrikeOut(strikeOut);
    m_edit->setFont(f);
}

void TpelmoCustomDBLookupEdit::UpdateText()
{
    if (!m_edit)
        return;
    const QString before = m_edit->text();
    FillDisplayValues();
    if (m_onlyFromListValues)
        setStrikeOut(!m_located);
    if (!m_textLocked) {
        QString text;
        Field* boundField = dataFieldObject();
        if (boundField && boundField->isNull())
            text = m_emptyValue;
        else if (!m_displayValues.isEmpty())
            // A single entry (a null field, a key shown as it is) stands for every index.
            text = m_displayValues.value(m_lookupDisplayIndex, m_displayValues.first()).text;
        if (m_edit->text() != text) {
            // Set without the change handler, which hears only the user's changes; a long text
            // shows from its beginning.
            m_edit->setText(text);
            m_edit->setCursorPosition(0);
        }
    }
    if (m_edit->text() != before)
        emit OnChangedText();
}

void TpelmoCustomDBLookupEdit::SetKeyText(const QString& text)
{
    if (text == m_keyText)
        return;
    Field* boundField = dataFieldObject();
    if (m_listActive && !m_readOnly && m_dataLink->dataSource() && boundField && m_dataLink->edit()) {
        std::optional<QVariant> saved;
        if (boundField->asString() != m_emptyValue)
            saved = boundField->value();
        // Writing the field makes the data source report it, which changes the key text first;
        // a text the field refuses reaches the caller with nothing else changed.
        boundField->setAsString(text);
        if (saved)
            m_savedValue = saved;
        emit OnChangedDataField();
        emit OnChangedKeyValue();
        return;
    }
    ChangeKeyText(text);
}

void TpelmoCustomDBLookupEdit::TakeCurrentRecord()
{
    if (!m_lookupLink->isActive())
        return;
    Dataset* ds = m_dataLink->dataset();
    if (ds && ds->isActive()) {
        // The dataset has to be in an editing state before the field is written.
        m_dataLink->edit();
        WriteKeyToField();
    } else {
        Field* key = keyField();
        SetKeyText(key && !key->isNull() ? key->asString() : m_emptyValue);
    }
    // Needed even when the key stays the same: ChangeKeyText then returns at once, and the part of
    // a text typed for the search would remain in the box instead of the full text of the record.
    UpdateText();
}

void TpelmoCustomDBLookupEdit::WriteKeyToField()
{
    Field* boundField = dataFieldObject();
    Field* key = keyField();
    if (!m_lookupLink->isActive() || !boundField || !key)
        return;
    std::optional<QVariant> saved;
    if (boundField->asString() != m_emptyValue)
        saved = boundField->value();
    if (key->isNull())
        boundField->clear();
    else
        boundField->setAsString(key->asString());
    if (saved)
        m_savedValue = saved;
    emit OnChangedDataField();
}

void TpelmoCustomDBLookupEdit::LookupDataSetChanged()
{
    // Rows read anew get their search texts read in the idle time again.
    if (isVisible())
        prepareSearch();
    if (m_popup->isVisible() || (m_edit && m_edit->hasFocus())) {
        // The user is moving through the list: the record the list stands on is the one shown.
        m_located = true;
        FillDisplayValues();
        update();
        return;
    }
    Field* key = keyField();
    // Without the focus or an open list, a lookup dataset moved by other code must not change what
    // is shown. Only a report for the record with the present key is taken up, and an empty key
    // never matches.
    if (key && KeyValue().isValid() && !key->isNull() && key->asString() == m_keyText) {
        // The shown record itself was changed.
        UpdateText();
        update();
    }
}

// ---------------------------------------------------------------------------------------------
// The popup

void TpelmoCustomDBLookupEdit::ShowPopup()
{
    m_popup->ShowPopup();
}

void TpelmoCustomDBLookupEdit::ClosePopup()
{
    m_popup->ClosePopup();
}

QString TpelmoCustomDBLookupEdit::text() const
{
    return m_edit ? m_edit->text() : QString();
}

bool TpelmoCustomDBLookupEdit::Focused() const
{
    return m_popup->isVisible() || (m_edit && m_edit->hasFocus());
}

void TpelmoCustomDBLookupEdit::PopupClosed(int code)
{
    switch (code) {
    case 1:
        enterPressed();
        break;
    case 2:
        emit OnClosePopup();
        break;
    case 3:
        escapePressed();
        break;
    default:
        break;
    }
}

void TpelmoCustomDBLookupEdit::ButtonAction()
{
    if (m_readOnly || !m_button || !m_button->isEnabled())
        return;
    emit OnButtonClick();
    if (m_edit)
        m_edit->setFocus(Qt::OtherFocusReason);
    if (m_popup->isVisible())
        ClosePopup();
    else
        ShowPopup();
}

void TpelmoCustomDBLookupEdit::UpdateButtonBounds()
{
    if (!m_button)
        return;
    m_button->setGeometry(x() + width(), y(), m_button->width(), height());
}

void TpelmoCustomDBLookupEdit::UpdateReadOnlyState()
{
    if (m_edit) {
        // Switching direct input off blocks typing but not choosing: the text box becomes
        // read-only while the button stays enabled, as it depends on m_readOnly, the enabled state
        // and the lookup source.
        const bool readOnly = !m_directInput || m_readOnly;
        m_edit->setReadOnly(readOnly);
        if (readOnly && m_edit->isEnabled())
            m_edit->setCursor(Qt::ArrowCursor);
        else
            m_edit->unsetCursor();
    }
    if (m_button)
        m_button->setEnabled(isEnabled() && !m_readOnly && m_lookupLink && m_lookupLink->dataSource());
}

void TpelmoCustomDBLookupEdit::prepareSearch()
{
    if (m_listActive)
        m_popup->grid()->prepareSearch();
}

// ---------------------------------------------------------------------------------------------
// Typing and searching

void TpelmoCustomDBLookupEdit::textTyped()
{
    m_searchDelay.stop();
    if (m_button && m_button->isEnabled()) {
        m_popup->SetSearching(true);
        if (!m_popup->isVisible() && m_edit && m_edit->hasFocus())
            ShowPopup();
        m_searchDelay.start();
    }
    emit OnChangedText();
}

void TpelmoCustomDBLookupEdit::searchDelayTimer()
{
    m_searchDelay.stop();
    if (m_popup->isVisible() && m_edit) {
        // The text stays as it is while the search runs.
        const bool wasReadOnly = m_edit->isReadOnly();
        m_edit->setReadOnly(true);
        try {
            bool exact = false;
            const bool found = m_popup->Search(m_edit->text(), exact);
            // The focus may have gone elsewhere by the end of the search; an open list would then
            // have no text box to serve.
            if (!m_edit->hasFocus()) {
                ClosePopup();
            } else if (useFilterFeature()) {
                Dataset* lookup = lookupDataset();
                const int count = lookup && m_listActive ? lookup->recordCount() : 0;
                // With the filter in use, a failed search closes the list only when no records are
                // left: with 3 records still listed it stays open, with 0 it closes. Without the
                // filter, a failed search is enough to close it.
                if (!found && count == 0)
                    ClosePopup();
            } else if (!found) {
                ClosePopup();
            }
            if (m_onlyFromListValues) {
                // In the list-only mode the key is kept and the text is merely marked, so leaving
                // the box can bring back the stored record. Otherwise a text that is no exact
                // match no longer stands for the old key, and the key is emptied.
                setStrikeOut(!found);
            } else if (!exact) {
                // The value empties while the typed text stays in the box.
                const QScopedValueRollback locked(m_textLocked, true);
                SetKeyText(m_emptyValue);
            }
        } catch (...) {
            // Undone before the exception goes on; otherwise the text box would stay read-only and
            // the popup would stay in its searching state.
            m_edit->setReadOnly(wasReadOnly);
            m_popup->SetSearching(false);
            throw;
        }
        m_edit->setReadOnly(wasReadOnly);
    }
    m_popup->SetSearching(false);
}

bool TpelmoCustomDBLookupEdit::keyDown(QKeyEvent* event)
{
    const int key = event->key();
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    Dataset* lookup = lookupDataset();
    // The four movement keys are consumed even with a closed lookup, so the text box never acts on
    // them itself.
    if (!lookup || !lookup->isActive())
        return true;
    const bool open = m_popup->isVisible();
    // One record less than the list's row count: with a count of 8 a page key moves by 7.
    const int page = dropDownCount() - 1;
    switch (key) {
    case Qt::Key_PageUp:
        if (open)
            lookup->moveBy(-page);
        break;
    case Qt::Key_PageDown:
        if (open)
            lookup->moveBy(page);
        break;
    case Qt::Key_Up:
        if (open) {
            lookup->prior();
            // Moving up from the first record runs into the beginning of the dataset, which closes
            // the list.
            if (lookup->bof())
                ClosePopup();
        }
        break;
    case Qt::Key_Down:
        if (!open && m_button && m_button->isEnabled())
            ShowPopup();
        else
            lookup->next();
        break;
    default:
        break;
    }
    return true;
}

bool TpelmoCustomDBLookupEdit::characterTyped(QString& key)
{
    // The handler gets the key by reference and comes first, so the tests below see what it left:
    // a cleared "\r" no longer acts as Enter.
    if (OnUTF8KeyPress)
        OnUTF8KeyPress(this, key);
    if (key == QLatin1String("\x1b")) {
        escapePressed();
        return true;
    }
    if (key == QLatin1String("\r")) {
        enterPressed();
        return true;
    }
    return false;
}

void TpelmoCustomDBLookupEdit::escapePressed()
{
    // Escape ends the search that was waiting: the list shows its rows again when it opens.
    m_searchDelay.stop();
    m_popup->SetSearching(false);
    ClosePopup();
    Dataset* ds = m_dataLink->dataset();
    if (!ds || !ds->isActive())
        return;
    if (ds->state() == Dataset::State::Browse) {
        RefreshFromDataField();
    } else if (m_savedValue) {
        const QVariant saved = *m_savedValue;
        m_savedValue.reset();
        if (Field* boundField = dataFieldObject())
            boundField->setValue(saved);
    }
}

void TpelmoCustomDBLookupEdit::enterPressed()
{
    if (m_popup->isVisible()) {
        ClosePopup();
        if (m_edit) {
            m_edit->activateWindow();
            m_edit->setFocus(Qt::OtherFocusReason);
        }
        TakeCurrentRecord();
        emit OnSelect();
    } else if (m_onlyFromListValues) {
        RefreshFromDataField();
    }
}

void TpelmoCustomDBLookupEdit::textBoxExit()
{
    // The popup can switch this handling off through setExitHandlerAttached, so that a loss of
    // focus while it opens does not close it again.
    if (!m_exitAttached)
        return;
    // A press into the open list moves the focus away for a moment: the list stays.
    if (m_popup->isVisible() && m_popup->frameGeometry().contains(QCursor::pos()))
        return;
    ClosePopup();
    if (m_onlyFromListValues)
        RefreshFromDataField();
}

void TpelmoCustomDBLookupEdit::textBoxMouseDown()
{
    // Without direct input the whole text box works like the button: a press opens the list,
    // another one closes it.
    if (!m_directInput && !m_readOnly)
        ButtonAction();
}

void TpelmoCustomDBLookupEdit::controlEnter()
{
    m_savedValue.reset();
    emit OnEnter();
    prepareSearch();
}

void TpelmoCustomDBLookupEdit::controlExit()
{
    m_savedValue.reset();
    emit OnExit();
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void TpelmoCustomDBLookupEdit::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // LookupDataSetChanged prepares the search only while the control is visible, so records
    // loaded before that are caught up with here.
    prepareSearch();
}

void TpelmoCustomDBLookupEdit::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    runHandler([this] { ClosePopup(); });
}

void TpelmoCustomDBLookupEdit::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        if (m_edit) {
            QFont f = font();
            // The new font comes from the control, which has no strike-out of its own to pass on;
            // the mark of the text box is carried over by hand.
            f.setStrikeOut(m_edit->font().strikeOut());
            m_edit->setFont(f);
        }
        m_popup->grid()->setFont(font());
        break;
    case QEvent::EnabledChange:
        UpdateReadOnlyState();
        break;
    default:
        break;
    }
}

void TpelmoCustomDBLookupEdit::applyMinimumHeight(int heightBefore)
{
    // Bounds set while the control was lower than the minimum give it the minimum height.
    if (heightBefore >= 0 && heightBefore < MinHeight && height() != MinHeight)
        resize(width(), MinHeight);
}

void TpelmoCustomDBLookupEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize event without a valid old size has no height before it, which -1 tells
    // applyMinimumHeight.
    const int before = event->oldSize().isValid() ? event->oldSize().height() : -1;
    m_boundsHeight = height();
    applyMinimumHeight(before);
}

void TpelmoCustomDBLookupEdit::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move comes before the resize of the same bounds: the height before them is the one
    // the last resize left.
    const int before = m_boundsHeight;
    m_boundsHeight = height();
    applyMinimumHeight(before);
}

void TpelmoCustomDBLookupEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint())) {
        emit OnClick();
        runHandler([this] { ButtonAction(); });
    }
}

void TpelmoCustomDBLookupEdit::paintEvent(QPaintEvent* event)
{
    // A container without a border of its own: the children draw everything.
    QWidget::paintEvent(event);
}

} // namespace arenda
