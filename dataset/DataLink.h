#pragma once

namespace arenda {

class DataSource;
class Dataset;
class Field;

// Something that shows or follows a dataset through a data source: a grid, an edit, a
// master-detail link. The dataset tells its links what happened; they override what they need.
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
    // The rows changed: post, delete, insert, cancel, refresh, sort, filter.
    virtual void dataSetChanged() {}
    // The current row moved by distance rows (0: moved to a row not near the old one).
    virtual void dataSetScrolled(int distance) { (void)distance; }
    // The fields were redefined.
    virtual void layoutChanged() {}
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
