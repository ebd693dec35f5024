#include "pelmodblookupedit.h"

#include "DataLink.h"
#include "DataSource.h"
#include "DatabaseError.h"
#include "Dataset.h"
#include "Dialogs.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QCompleter>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace arenda {

// The lookup rows as a list of display texts, for the completer.
class TpelmoDBLookupEdit::ListModel : public QAbstractListModel
{
public:
    explicit ListModel(TpelmoDBLookupEdit& owner) : QAbstractListModel(&owner), m_owner(owner) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        Dataset* ds = m_owner.lookupDataset();
        return parent.isValid() || !ds || !ds->isActive() ? 0 : ds->recordCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        Dataset* ds = m_owner.lookupDataset();
        if (!ds || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QVariant();
        Field* f = ds->findField(m_owner.m_lookupDisplay);
        return f ? QVariant(ds->displayTextAt(index.row(), *f)) : QVariant();
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TpelmoDBLookupEdit& m_owner;
};

class TpelmoDBLookupEdit::Links
{
public:
    struct DataSideLink : DataLink
    {
        TpelmoDBLookupEdit* owner = nullptr;
        void activeChanged() override { owner->refreshFromDataField(); }
        void recordChanged(Field* field) override
        {
            if (!field || field == owner->dataField())
                owner->refreshFromDataField();
        }
        void dataSetChanged() override { owner->refreshFromDataField(); }
        void dataSetScrolled(int) override { owner->refreshFromDataField(); }
    };
    struct LookupSideLink : DataLink
    {
        TpelmoDBLookupEdit* owner = nullptr;
        void activeChanged() override
        {
            owner->m_model->reset();
            owner->refreshFromDataField();
        }
        void dataSetChanged() override
        {
            owner->m_model->reset();
            owner->refreshFromDataField();
        }
    };
    DataSideLink data;
    LookupSideLink lookup;
};

TpelmoDBLookupEdit::TpelmoDBLookupEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)),
      m_links(std::make_unique<Links>())
{
    m_links->data.owner = this;
    m_links->lookup.owner = this;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFixedWidth(14);
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    setMinimumHeight(21);

    m_model = new ListModel(*this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(8);
    m_edit->setCompleter(m_completer);

    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) {
                auto* proxy = qobject_cast<QAbstractProxyModel*>(m_completer->completionModel());
                const QModelIndex source = proxy ? proxy->mapToSource(index) : index;
                takeRow(source.row());
            });
    connect(m_button, &QToolButton::clicked, this, [this] { showList(); });
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        if (m_onlyFromList && !m_completer->popup()->isVisible())
            refreshFromDataField(); // typed text that matched nothing gives way to the value's text
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString&) {
        QFont f = m_edit->font();
        f.setStrikeOut(m_onlyFromList);
        m_edit->setFont(f);
    });
}

TpelmoDBLookupEdit::~TpelmoDBLookupEdit() = default;

void TpelmoDBLookupEdit::setDataSource(DataSource* source)
{
    m_links->data.setDataSource(source);
    refreshFromDataField();
}

DataSource* TpelmoDBLookupEdit::dataSource() const
{
    return m_links->data.dataSource();
}

void TpelmoDBLookupEdit::setDataField(const QString& field)
{
    m_dataField = field;
    refreshFromDataField();
}

void TpelmoDBLookupEdit::setLookupSource(DataSource* source)
{
    m_links->lookup.setDataSource(source);
    m_model->reset();
    refreshFromDataField();
}

void TpelmoDBLookupEdit::setLookupField(const QString& field)
{
    m_lookupField = field;
}

void TpelmoDBLookupEdit::setLookupDisplay(const QString& field)
{
    m_lookupDisplay = field;
    m_model->reset();
    refreshFromDataField();
}

void TpelmoDBLookupEdit::setSearchOnlyFromBegin(bool fromBegin)
{
    m_completer->setFilterMode(fromBegin ? Qt::MatchStartsWith : Qt::MatchContains);
}

void TpelmoDBLookupEdit::setButtonWidth(int width)
{
    m_button->setFixedWidth(width);
}

Dataset* TpelmoDBLookupEdit::lookupDataset() const
{
    return m_links->lookup.dataset();
}

Field* TpelmoDBLookupEdit::dataField() const
{
    Dataset* ds = m_links->data.dataset();
    return ds && ds->isActive() && !m_dataField.isEmpty() ? ds->findField(m_dataField) : nullptr;
}

QVariant TpelmoDBLookupEdit::KeyValue() const
{
    Field* f = dataField();
    return f ? f->value() : QVariant();
}

void TpelmoDBLookupEdit::setKeyValue(const QVariant& key)
{
    Field* f = dataField();
    if (!f)
        return;
    if (!m_links->data.edit())
        return;
    f->setValue(key);
    refreshFromDataField();
    emit keyValueChanged();
}

QString TpelmoDBLookupEdit::text() const
{
    return m_edit->text();
}

void TpelmoDBLookupEdit::refreshFromDataField()
{
    QString text;
    Dataset* lookup = lookupDataset();
    const QVariant key = KeyValue();
    if (key.isValid() && lookup && lookup->isActive() && !m_lookupField.isEmpty() &&
        !m_lookupDisplay.isEmpty()) {
        Field* shown = lookup->findField(m_lookupDisplay);
        const QVariant v = lookup->lookup(m_lookupField, key, m_lookupDisplay);
        text = shown ? shown->displayTextOf(v) : v.toString();
    }
    QFont f = m_edit->font();
    f.setStrikeOut(false);
    m_edit->setFont(f);
    if (m_edit->text() != text) {
        m_edit->setText(text);
        m_edit->setCursorPosition(0); // a long description shows from its beginning
    }
    m_edit->setReadOnly(!dataField());
}

void TpelmoDBLookupEdit::takeRow(int row)
{
    Dataset* lookup = lookupDataset();
    if (!lookup || row < 0)
        return;
    Field* keyField = lookup->findField(m_lookupField);
    if (!keyField)
        return;
    try {
        setKeyValue(lookup->valueAt(row, *keyField));
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Error, e.message());
    }
}

void TpelmoDBLookupEdit::showList()
{
    if (!dataField())
        return;
    m_edit->setFocus();
    m_completer->setCompletionPrefix(m_edit->text() == m_completer->completionPrefix() ? m_edit->text()
                                                                                       : QString());
    m_completer->complete();
}

} // namespace arenda
