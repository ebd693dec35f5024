#pragma once

#include "dataset/SearchTexts.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace arenda {

class Field;
class RowOrder;

// Finds a dataset's rows by the value of a field without walking them: one hash index per field
// (and per case rule), built when first asked for and kept up to date as rows are saved and
// deleted; and the kept upper-cased texts of fields for searching (SearchTexts). All of it is
// dropped when the rows are read anew.
class RowIndexes
{
public:
    // The value of a field in a row, as the dataset reads it.
    using ValueOf = std::function<QVariant(const Field& field, int row)>;

    // A value as an index holds it: numbers (money in units, date-times in seconds) or text
    // (case-folded for an index without regard to case). Not valid for null, or for a value
    // that the field cannot hold.
    struct Key
    {
        bool valid = false;
        qint64 number = 0;
        QString text;
    };
    static Key keyOf(const Field& field, const QVariant& value, bool caseInsensitive);

    struct Index
    {
        const Field* field = nullptr;
        bool caseInsensitive = false;
        bool numeric = false;
        QMultiHash<qint64, int> numbers;
        QMultiHash<QString, int> texts;

        template <typename F> void forEachRow(const Key& key, F&& f) const
        {
            if (!key.valid)
                return;
            if (numeric) {
                for (auto it = numbers.constFind(key.number); it != numbers.cend() && it.key() == key.number;
                     ++it)
                    f(it.value());
            } else {
                for (auto it = texts.constFind(key.text); it != texts.cend() && it.key() == key.text; ++it)
                    f(it.value());
            }
        }
    };

    // The field's index over the live rows of the order; built from them when first asked for.
    const Index& index(const Field& field, bool caseInsensitive, const RowOrder& order,
                       const ValueOf& valueOf);
    // The shown place of the first shown row whose field holds the value; -1 when none does.
    int firstShown(const Field& field, bool caseInsensitive, const QVariant& value, const RowOrder& order,
                   const ValueOf& valueOf);
    // The row whose field holds the value: the first shown one when several do, any when none
    // of them is shown; -1 when no row does.
    int rowOf(const Field& field, const QVariant& value, const RowOrder& order, const ValueOf& valueOf);
    // A row that was added or is about to change or go: every index follows it.
    void addRow(int row, const ValueOf& valueOf);
    void removeRow(int row, const ValueOf& valueOf);

    // How the search reads the upper-cased text of a field in a row. The live row (the one
    // being edited) is read every time and never kept.
    struct TextSource
    {
        std::function<QString(int row)> read;
        int liveRow = -1;
        quint64 dataGeneration = 0;
    };
    // The shown place, from `from` on, of the first shown row whose upper-cased text contains
    // the upper-cased text (or starts with it); -1 when none does or the text is empty.
    int findText(const Field& field, const QString& text, bool fromBegin, int from, const RowOrder& order,
                 const TextSource& source);
    // The upper-cased text of the field in the row, kept once read.
    QString searchText(const Field& field, int row, const TextSource& source);
    // Reads at most `rows` texts not kept yet among the rows that isLive says exist; true when
    // all are kept.
    bool prepareTexts(const Field& field, int rows, int rowCount, const std::function<bool(int row)>& isLive,
                      const TextSource& source);
    // The row changed: its texts are read again when next needed.
    void forgetTexts(int row);

    void clear();

private:
    void add(Index& index, int row, const ValueOf& valueOf);
    // The kept texts of a field; for a field not computed from its own row, dropped whenever
    // the data generation moved on since they were read.
    SearchTexts& searchTexts(const Field& field, quint64 dataGeneration);
    const QString& textOf(SearchTexts& texts, int row, const TextSource& source);

    std::vector<std::unique_ptr<Index>> m_indexes;
    std::vector<std::unique_ptr<SearchTexts>> m_searchTexts;
    QString m_liveText; // the text of the live row, never kept
};

} // namespace arenda
