#pragma once

#include <QString>

namespace arenda {

class Dataset;

// Finds the record of its dataset whose field holds a given text, as the lookup edit needs it:
// exactly, without regard to case for text fields. On success the dataset stands on that
// record; otherwise it stays where it was. Without a dataset, or with a closed one, nothing is
// found.
class LocateObject
{
public:
    Dataset* dataset() const { return m_dataset; }
    void setDataset(Dataset* dataset) { m_dataset = dataset; }
    // Raises the dataset's error for an unknown field name.
    bool Locate(const QString& fieldName, const QString& text, bool exact = true, bool caseSensitive = false);

private:
    Dataset* m_dataset = nullptr;
};

} // namespace arenda
