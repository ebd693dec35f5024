#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

namespace arenda {

class Dataset;
class RowOrder;
class RowReader;

// Reads the rows of datasets and puts them in place: one dataset when it is opened, refreshed
// or follows another master row, or several at once, side by side. A read is all-or-nothing:
// the rows are read into a new store, which takes the place of the old one only when the whole
// read (and the sort and filter of the new rows) succeeded.
class DatasetLoader
{
public:
    // Opens a closed dataset; a failure leaves it closed.
    static void open(Dataset& dataset);
    // Reads the rows of an open dataset again; a failure leaves the rows as they were.
    static void reread(Dataset& dataset);
    // Reads the dataset's rows with these keys (of its key field) into a new store.
    static std::unique_ptr<RowReader> readRows(Dataset& dataset, const std::vector<qint64>& keys);
    // Opens the datasets in their order (see Dataset::openAll).
    static void openAll(const std::vector<Dataset*>& datasets);

private:
    struct Job;
    class SideBySide;

    static std::unique_ptr<RowReader> makeReader(const Dataset& dataset);
    static void read(Dataset& dataset, RowReader& reader);
    static void prepareFields(Dataset& dataset, const RowReader& reader);
    static void resolveKeyField(Dataset& dataset, const RowReader& reader);
    // Puts the rows read in place of the current ones; sorted: the rows already in order.
    static void installRows(Dataset& dataset, RowReader& reader, RowOrder* sorted, bool opening);
    static void finishOpen(Dataset& dataset, RowReader& reader, RowOrder* sorted);
};

} // namespace arenda
