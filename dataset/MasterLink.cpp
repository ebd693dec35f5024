/*
 * Keeps a detail dataset in step with its master: notices from the master's data source that its
 * current row may differ are passed to the detail's masterChanged. rowsReadForMaster stores the
 * link value the rows were read for, and isReadFor later compares a value with it, so an unchanged
 * link can be recognised. setFields and forget void the stored value.
 */
#include "dataset/MasterLink.h"

#include "dataset/Dataset.h"
#include "dataset/Field.h"

namespace arenda {

void MasterLink::setFields(const QString& masterFields, const QString& detailFields)
{
    m_masterFields = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_detailFields = detailFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    m_loaded = false;
}

bool MasterLink::isLinkedField(const QString& detailField) const
{
    return dataset() && m_detailFields.contains(detailField, Qt::CaseInsensitive);
}

QVariant MasterLink::masterValue(const QString& name) const
{
    Dataset* master = dataset();
    if (!master || !master->isActive())
        return QVariant();
    const Field* f = master->findField(name);
    return f ? f->value() : QVariant();
}

QVariant MasterLink::linkValue() const
{
    return m_masterFields.isEmpty() ? QVariant() : masterValue(m_masterFields.first());
}

void MasterLink::rowsReadForMaster()
{
    m_loadedValue = linkValue();
    m_loaded = true;
}

// Validity is compared as well, so a missing link value matches only another missing one.
bool MasterLink::isReadFor(const QVariant& value) const
{
    return m_loaded && value.isValid() == m_loadedValue.isValid() && value == m_loadedValue;
}

void MasterLink::activeChanged()
{
    m_detail.masterChanged();
}

void MasterLink::recordChanged(Field* field)
{
    if (!field)
        m_detail.masterChanged();
}

void MasterLink::dataSetChanged()
{
    m_detail.masterChanged();
}

void MasterLink::dataSetScrolled(int)
{
    m_detail.masterChanged();
}

void MasterLink::checkBrowseMode()
{
    // Saving the master from the detail would otherwise come back here and check the very row
    // being saved.
    if (!m_detail.isActive() || m_postingMaster)
        return;
    // The rows of a master row that was never saved cannot be saved either.
    const Dataset* master = dataset();
    if (master && master->isDroppingNewRow())
        m_detail.cancel();
    else
        m_detail.checkBrowseMode();
}

} // namespace arenda
