#pragma once

#include <QString>
#include <algorithm>
#include <vector>

namespace arenda {

class DataLink;
class Dataset;
class Field;

// Connects a dataset to the controls that show it. Links notified in the order they joined.
class DataSource
{
public:
    explicit DataSource(const QString& name = QString(), Dataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    Dataset* dataset() const { return m_dataset; }
    void setDataset(Dataset* dataset);
    bool isActive() const;

    const std::vector<DataLink*>& links() const { return m_links; }

private:
    friend class DataLink;
    friend class DatasetNotifier;
    void addLink(DataLink* link);
    void removeLink(DataLink* link);

    template <typename F> void forEachLink(F&& f)
    {
        // A link may leave while it is being told something; walk over a copy.
        const std::vector<DataLink*> copy = m_links;
        for (DataLink* link : copy)
            if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
                f(link);
    }

    QString m_name;
    Dataset* m_dataset = nullptr;
    std::vector<DataLink*> m_links;
};

} // namespace arenda
