#include "dataset/DatasetNotifier.h"

#include "dataset/DataLink.h"
#include "dataset/DataSource.h"

#include <algorithm>

namespace arenda {

void DatasetNotifier::addSource(DataSource* source)
{
    m_sources.push_back(source);
}

// Removes every entry equal to the pointer; a source that was not added changes nothing.
void DatasetNotifier::removeSource(DataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

template <typename F> void DatasetNotifier::forEachLink(F&& f)
{
    // A source may leave while its links are told something; walk over a copy.
    const std::vector<DataSource*> sources = m_sources;
    // Each source is looked up again in the live list before use, so one removed by an earlier
    // link is skipped rather than called. A source added meanwhile is not in the copy and misses
    // this event.
    for (DataSource* source : sources)
        if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
            source->forEachLink(f);
}

template <typename F> void DatasetNotifier::tell(F&& f)
{
    if (m_disabled > 0) {
        m_pending = true;
        return;
    }
    forEachLink(f);
}

// Calls nest: after two disable() calls the first enable() leaves the counter at 1 and tells
// nothing, and the second brings it to 0 and reports. An enable() without a matching disable() is
// ignored, so the counter can't go negative.
void DatasetNotifier::enable()
{
    if (m_disabled == 0)
        return;
    if (--m_disabled == 0 && m_pending) {
        // Cleared before the links are told, so a link that disables and enables the controls in
        // response doesn't set off a second report of the same change.
        m_pending = false;
        forEachLink([](DataLink* link) { link->dataSetChanged(); });
    }
}

void DatasetNotifier::activeChanged()
{
    tell([](DataLink* link) { link->activeChanged(); });
}

void DatasetNotifier::dataSetChanged()
{
    tell([](DataLink* link) { link->dataSetChanged(); });
}

void DatasetNotifier::scrolled(int distance)
{
    tell([distance](DataLink* link) { link->dataSetScrolled(distance); });
}

void DatasetNotifier::recordChanged(Field* field)
{
    tell([field](DataLink* link) { link->recordChanged(field); });
}

void DatasetNotifier::editingChanged()
{
    tell([](DataLink* link) { link->editingChanged(); });
}

// Must be sent before the rows change, and rowInserted() after it: DatasetModel compares its row
// count with the dataset's in the first call and completes the insertion in the second. Removals
// and moves follow the same pattern.
void DatasetNotifier::rowAboutToBeInserted(int index)
{
    tell([index](DataLink* link) { link->rowAboutToBeInserted(index); });
}

void DatasetNotifier::rowInserted(int index)
{
    tell([index](DataLink* link) { link->rowInserted(index); });
}

void DatasetNotifier::rowAboutToBeRemoved(int index)
{
    tell([index](DataLink* link) { link->rowAboutToBeRemoved(index); });
}

void DatasetNotifier::rowRemoved(int index)
{
    tell([index](DataLink* link) { link->rowRemoved(index); });
}

void DatasetNotifier::rowAboutToBeMoved(int from, int to)
{
    tell([from, to](DataLink* link) { link->rowAboutToBeMoved(from, to); });
}

void DatasetNotifier::rowMoved(int from, int to)
{
    tell([from, to](DataLink* link) { link->rowMoved(from, to); });
}

void DatasetNotifier::rowChanged(int index)
{
    tell([index](DataLink* link) { link->rowChanged(index); });
}

void DatasetNotifier::rowsAboutToBeReordered()
{
    tell([](DataLink* link) { link->rowsAboutToBeReordered(); });
}

void DatasetNotifier::rowsReordered(const std::vector<int>& newIndexOfOld)
{
    tell([&newIndexOfOld](DataLink* link) { link->rowsReordered(newIndexOfOld); });
}

void DatasetNotifier::updateData()
{
    forEachLink([](DataLink* link) { link->updateData(); });
}

void DatasetNotifier::checkBrowseMode()
{
    forEachLink([](DataLink* link) { link->checkBrowseMode(); });
}

void DatasetNotifier::focusControl(Field* field)
{
    forEachLink([field](DataLink* link) { link->focusControl(field); });
}

} // namespace arenda
