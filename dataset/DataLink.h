#pragma once

#include <vector>

namespace arenda {

class DataSource;
class Dataset;
class Field;

// Something that shows or follows a dataset through a data source: a grid, an edit, a
// master-detail link. The dataset tells its links what happened; they override what they need.
// Rows are told by their place among the dataset's shown rows.
class DataLink
{
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    Dataset* dataset() const;
    // The data source has an open dataset.
    bool isActive() const;
    // Puts the dataset into edit state (unless it is already editing); false when it cannot.
    bool edit();

    // The dataset was opened or closed, or the link got another data source.
    virtual void activeChanged() {}
    // A field of the current row changed (field), or the whole current row did (nullptr).
    virtual void recordChanged(Field* field) { (void)field; }
    // The rows changed as a whole: read anew, sorted or filtered otherwise, or several changes
    // told at once after the controls were enabled again.
    virtual void dataSetChanged() {}
    // The current row moved by distance rows (0: moved to a row not near the old one).
    virtual void dataSetScrolled(int distance) { (void)distance; }

    // One row changed; the dataset tells before and after it changes its rows, so that a model
    // can tell its views in Qt's way. A link that follows only the whole takes each of them as
    // dataSetChanged().
    // A new row is about to be shown at index / is shown there.
    virtual void rowAboutToBeInserted(int index) { (void)index; }
    virtual void rowInserted(int index)
    {
        (void)index;
        dataSetChanged();
    }
    // The row at index is about to go / went (deleted, or a new row dropped).
    virtual void rowAboutToBeRemoved(int index) { (void)index; }
    virtual void rowRemoved(int index)
    {
        (void)index;
        dataSetChanged();
    }
    // The row at from is about to be shown at to / is (a saved row placed by the sort); its
    // values changed too.
    virtual void rowAboutToBeMoved(int from, int to)
    {
        (void)from;
        (void)to;
    }
    virtual void rowMoved(int from, int to)
    {
        (void)from;
        (void)to;
        dataSetChanged();
    }
    // Rows changed their places among themselves (their values changed too: a name they look up
    // was changed at another desk); newIndexOfOld gives each row's new place by its old one.
    virtual void rowsAboutToBeReordered() {}
    virtual void rowsReordered(const std::vector<int>& newIndexOfOld)
    {
        (void)newIndexOfOld;
        dataSetChanged();
    }
    // The values of the row at index changed (saved, or the edit cancelled).
    virtual void rowChanged(int index)
    {
        (void)index;
        dataSetChanged();
    }

    // A post is about to write the row: write what the control holds into its field.
    virtual void updateData() {}
    // The dataset's state changed (browse, edit, insert, inactive).
    virtual void editingChanged() {}
    // The dataset is about to leave its row or post/cancel: bring dependants to browse state.
    virtual void checkBrowseMode() {}
    // Give the focus to the control that shows this field.
    virtual void focusControl(Field* field) { (void)field; }

private:
    friend class DataSource;
    DataSource* m_source = nullptr;
};

} // namespace arenda
