#pragma once

#include "dataset/DataLink.h"

#include <QStringList>
#include <QVariant>

namespace arenda {

class Dataset;
class Field;

// Follows the master data source of a detail dataset: the detail's statement takes its
// parameters from the master's current row, the detail reads its rows again when that row
// changes, and a new detail row takes the master's values of the linked fields.
class MasterLink : public DataLink
{
public:
    explicit MasterLink(Dataset& detail) : m_detail(detail) {}

    // The linked fields, ";"-separated lists of the same length.
    void setFields(const QString& masterFields, const QString& detailFields);
    const QStringList& masterFields() const { return m_masterFields; }
    const QStringList& detailFields() const { return m_detailFields; }
    bool isLinked() const { return dataset() != nullptr && !m_masterFields.isEmpty(); }
    // A field of the detail that takes the master's value when its row is written.
    bool isLinkedField(const QString& detailField) const;

    // The master's current value of a field; null when the master is closed or has none.
    QVariant masterValue(const QString& name) const;
    // The value of the first master field: what the detail's rows were read for.
    QVariant linkValue() const;
    // The detail's rows are read for the master's current row.
    void rowsReadForMaster();
    // The detail's rows are not known to belong to any master row.
    void forget() { m_loaded = false; }
    bool isReadFor(const QVariant& value) const;
    // Writes the master's linked values into the detail fields through set.
    template <typename F> void forEachLinkedValue(F&& set) const;

    // The detail saves its master before its own row: what the master does meanwhile is not
    // followed.
    bool isPostingMaster() const { return m_postingMaster; }
    bool& postingMaster() { return m_postingMaster; }

    void activeChanged() override;
    void recordChanged(Field* field) override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void checkBrowseMode() override;

private:
    Dataset& m_detail;
    QStringList m_masterFields;
    QStringList m_detailFields;
    QVariant m_loadedValue;
    bool m_loaded = false;
    bool m_postingMaster = false;
};

template <typename F> void MasterLink::forEachLinkedValue(F&& set) const
{
    for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i)
        set(m_detailFields[i], masterValue(m_masterFields[i]));
}

} // namespace arenda
