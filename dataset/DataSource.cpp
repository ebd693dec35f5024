/*
 * Ties a dataset, its data sources and the data links behind them together from both sides. A link
 * joins or leaves a source's list through DataLink::setDataSource(), a source joins or leaves the
 * dataset's notifier through setDataset(), and the links are then told by activeChanged(). The
 * destructors undo these ties, so either end may go first.
 */
#include "dataset/DataSource.h"

#include "dataset/DataLink.h"
#include "dataset/Dataset.h"

namespace arenda {

DataSource::DataSource(const QString& name, Dataset* dataset) : m_name(name)
{
    setDataset(dataset);
}

DataSource::~DataSource()
{
    // While the links still point here, so that they hear activeChanged() and find no dataset.
    setDataset(nullptr);
    const std::vector<DataLink*> links = m_links;
    for (DataLink* link : links)
        link->m_source = nullptr;
}

void DataSource::setDataset(Dataset* dataset)
{
    if (m_dataset == dataset)
        return;
    if (m_dataset)
        m_dataset->m_notifier.removeSource(this);
    m_dataset = dataset;
    if (m_dataset)
        m_dataset->m_notifier.addSource(this);
    forEachLink([](DataLink* link) { link->activeChanged(); });
}

bool DataSource::isActive() const
{
    return m_dataset && m_dataset->isActive();
}

void DataSource::addLink(DataLink* link)
{
    m_links.push_back(link);
}

void DataSource::removeLink(DataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

DataLink::~DataLink()
{
    if (m_source)
        m_source->removeLink(this);
}

void DataLink::setDataSource(DataSource* source)
{
    if (m_source == source)
        return;
    if (m_source)
        m_source->removeLink(this);
    m_source = source;
    if (m_source)
        m_source->addLink(this);
    activeChanged();
}

Dataset* DataLink::dataset() const
{
    return m_source ? m_source->dataset() : nullptr;
}

bool DataLink::isActive() const
{
    return m_source && m_source->isActive();
}

bool DataLink::edit()
{
    Dataset* ds = dataset();
    if (!ds || !ds->isActive())
        return false;
    if (!ds->isEditing())
        ds->edit();
    // Asked again, since edit() on an empty dataset appends a row instead.
    return ds->isEditing();
}

} // namespace arenda
