#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace arenda {

// A value that breaks a storage rule of the dataset layer: what a hand edit or another program
// can leave in a table that the engine's column types let through.
struct StorageFault
{
    enum Kind
    {
        MoneyNotWhole,   // money that is not a whole number of ten-thousandths
        MoneyOutOfRange, // beyond ±922 337 203 685 477,5807, NaN or infinite
        TextTooLong,     // longer than its column allows (limit)
        TextHasNul,      // a text with a NUL character
        TextNotUtf8,     // a text whose bytes are not UTF-8
        DateNotStored,   // a date-time not in the stored form YYYY-MM-DD HH:MM:SS
        DateOutOfRange,  // a date-time outside the years 0001–9999, or infinite
        Missing,         // a column that must have a value has none
    };

    QString table;
    QString row; // the row's key, or the engine's number for it
    QString column;
    Kind kind = MoneyNotWhole;
    // The value as it may be shown: the engine's text of it, a text's length (a text may hold
    // personal data); empty for a missing value and for a text's bytes.
    QString value;
    int limit = 0; // TextTooLong: the column's length
};

// The checks of a database that only its engine can make: of its own storage, of the
// references between rows, and of the values that its column types let through beyond what
// the dataset layer holds. Each check reports what it finds as it goes and raises a
// DatabaseError when the engine stops it (after what it found before).
class StorageCheck
{
public:
    using Found = std::function<void(const QString& finding)>;
    using FoundReference =
        std::function<void(const QString& table, const QString& row, const QString& referred)>;
    using FoundFault = std::function<void(const StorageFault& fault)>;

    StorageCheck() = default;
    virtual ~StorageCheck() = default;
    StorageCheck(const StorageCheck&) = delete;
    StorageCheck& operator=(const StorageCheck&) = delete;

    // Whether the engine keeps its pages, the references between rows, the column types and the
    // lengths of texts itself (a server): then integrity() and references() find nothing and
    // need not run.
    virtual bool keepsItsOwnRules() const = 0;
    // The engine's check of its own storage: each message it gives. quick: the faster check,
    // which leaves out whether the indexes match their tables.
    virtual void integrity(bool quick, const Found& found) = 0;
    // Rows that refer to a row that is not there: the table and the row that refer, and the
    // table they refer to.
    virtual void references(const FoundReference& found) = 0;
    // The tables whose values storageRules() checks, in the order they were made.
    virtual QStringList tables() = 0;
    // The values of the table that break a storage rule: those the engine's column types let
    // through, and a missing value in one of the required columns.
    virtual void storageRules(const QString& table, const QStringList& required, const FoundFault& found) = 0;
    // The tables whose changes the database announces to the other desks (on a server, a
    // trigger that notifies); nothing for an engine that announces none.
    virtual std::optional<QStringList> announcingTables() { return std::nullopt; }
};

} // namespace arenda
