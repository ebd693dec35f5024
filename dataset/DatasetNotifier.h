#pragma once

#include <vector>

namespace arenda {

class DataLink;
class DataSource;
class Field;

// Tells the data links of a dataset, through its data sources, what happened. While the
// controls are disabled, what they would be told is held back and told as one dataSetChanged()
// when they are enabled again; the requests a post makes of its controls (updateData,
// checkBrowseMode, focusControl) always go through.
class DatasetNotifier
{
public:
    DatasetNotifier() = default;
    DatasetNotifier(const DatasetNotifier&) = delete;
    DatasetNotifier& operator=(const DatasetNotifier&) = delete;

    void addSource(DataSource* source);
    void removeSource(DataSource* source);
    const std::vector<DataSource*>& sources() const { return m_sources; }

    void disable() { ++m_disabled; }
    void enable();
    bool isDisabled() const { return m_disabled > 0; }

    void activeChanged();
    void dataSetChanged();
    void scrolled(int distance);
    void recordChanged(Field* field);
    void editingChanged();
    void rowAboutToBeInserted(int index);
    void rowInserted(int index);
    void rowAboutToBeRemoved(int index);
    void rowRemoved(int index);
    void rowAboutToBeMoved(int from, int to);
    void rowMoved(int from, int to);
    void rowChanged(int index);
    void rowsAboutToBeReordered();
    void rowsReordered(const std::vector<int>& newIndexOfOld);

    void updateData();
    void checkBrowseMode();
    void focusControl(Field* field);

private:
    // Tells every link unless the controls are disabled; then the change is held back.
    template <typename F> void tell(F&& f);
    template <typename F> void forEachLink(F&& f);

    std::vector<DataSource*> m_sources;
    int m_disabled = 0;
    bool m_pending = false;
};

} // namespace arenda
