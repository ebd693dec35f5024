#pragma once

#include <QVariant>
#include <QWidget>
#include <memory>

class QCompleter;
class QLineEdit;
class QToolButton;

namespace arenda {

class DataSource;
class Dataset;
class Field;

// A data-aware edit that stores a key in a field of one dataset (the data source) and shows
// instead a describing text from a second dataset (the lookup source). Typing offers the
// lookup rows whose text contains what was typed; taking one writes its key.
class TpelmoDBLookupEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TpelmoDBLookupEdit(QWidget* parent = nullptr);
    ~TpelmoDBLookupEdit() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    void setLookupSource(DataSource* source);
    void setLookupField(const QString& field);
    void setLookupDisplay(const QString& field);
    // Typed text never becomes a value; only a row of the list can be taken.
    void setOnlyFromListValues(bool only) { m_onlyFromList = only; }
    // Typed text is searched at the beginning of the display text only (else anywhere).
    void setSearchOnlyFromBegin(bool fromBegin);
    void setButtonWidth(int width);

    // Null when there is no key; writing puts the data source's dataset into edit state and
    // writes the key into the data field.
    QVariant KeyValue() const;
    void setKeyValue(const QVariant& key);

    QString text() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QCompleter* completer() const { return m_completer; }

    // Shows the current key's text again (after the data changed).
    void refreshFromDataField();

signals:
    void keyValueChanged();

private:
    class Links;
    class ListModel;
    Dataset* lookupDataset() const;
    Field* dataField() const;
    void takeRow(int row);
    void showList();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QCompleter* m_completer = nullptr;
    ListModel* m_model = nullptr;
    std::unique_ptr<Links> m_links;
    QString m_dataField;
    QString m_lookupField;
    QString m_lookupDisplay;
    bool m_onlyFromList = false;
};

} // namespace arenda
