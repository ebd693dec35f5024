#pragma once

#include "DataLink.h"

#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace arenda {

class Field;

// The entries of the quick-search box: one per row of a dataset in its shown order, showing the
// display field. Texts are read from the dataset when a view asks for them; nothing is copied up
// front. As a data link it follows the dataset: new rows, deletes and re-reads reset it.
class HdBkListModel : public QAbstractListModel, public DataLink
{
    Q_OBJECT
public:
    explicit HdBkListModel(QObject* parent = nullptr);
    ~HdBkListModel() override;

    // Binds the model to a data source (nullptr: no entries) and resets it.
    void bind(DataSource* source);
    void setDisplayFieldName(const QString& name);
    const QString& displayFieldName() const { return m_displayName; }
    void setKeyFieldName(const QString& name);
    const QString& keyFieldName() const { return m_keyName; }

    Field* displayField() const;
    Field* keyField() const;
    // The key field's value in a row; null when there is no key field.
    QVariant keyAt(int row) const;
    // The row whose key field holds the value; -1 when none does.
    int rowOfKey(const QVariant& key) const;
    // Reads the folded texts now, so that the first search is as quick as the next ones.
    void prepareSearch() const;
    // The first row whose text starts with the prefix, case folded; -1 when none does. The
    // folded texts are read once and kept until the rows change.
    int findPrefix(const QString& prefix) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // DataLink
    void activeChanged() override;
    void dataSetChanged() override;
    void layoutChanged() override;
    void recordChanged(Field* field) override;

    void reset();

    QString m_displayName;
    QString m_keyName;
    int m_rowCount = 0;
    mutable std::vector<QString> m_folded;
    mutable bool m_foldedValid = false;
};

} // namespace arenda
