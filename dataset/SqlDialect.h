#pragma once

#include <QString>
#include <QStringList>

namespace arenda {

class SqlConnection;

// The SQL that the dataset layer writes itself: the statements that save, delete and check a
// row of a table, the questions to the engine's catalog (a table's key, the tables there are),
// what follows a copy of rows with their keys, and how a statement is read without its final
// ORDER BY. Written in standard SQL; an engine overrides what it says otherwise. Parameters of
// the statements made here are bound by position, in the order of the columns given.
class SqlDialect
{
public:
    SqlDialect() = default;
    virtual ~SqlDialect() = default;
    SqlDialect(const SqlDialect&) = delete;
    SqlDialect& operator=(const SqlDialect&) = delete;

    // A name as the engine reads it whatever it holds: in double quotes, quotes doubled.
    virtual QString quoted(const QString& name) const;
    // The parameter of the n-th value (1-based) of a statement made here.
    virtual QString parameter(int n) const;

    // Inserts a row with the columns' values; the key column is left to the database.
    virtual QString insertRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const;
    // Whether insertRow's statement gives the new key as its one row; otherwise the
    // connection's lastInsertId() does.
    virtual bool insertReturnsKey() const { return false; }
    // Sets the columns of the row with the key (the last parameter).
    virtual QString updateRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const;
    // Deletes the row with the key.
    virtual QString deleteRow(const QString& table, const QString& keyColumn) const;
    // Reads the columns of the row with the key.
    virtual QString selectRow(const QString& table, const QStringList& columns,
                              const QString& keyColumn) const;

    // The name of the variant of a schema that this engine reads ("sqlite", "postgresql"): a
    // program keeps its tables once for each variant, under this name.
    virtual QString schemaName() const = 0;

    // The first column of the table's primary key; empty when it has none.
    virtual QString primaryKey(SqlConnection& connection, const QString& table) const = 0;
    // The database's own tables (none of the engine's), in the order they were made.
    virtual QStringList tableNames(SqlConnection& connection) const = 0;
    // Whether the database has a table of this name, spelt as given.
    bool hasTable(SqlConnection& connection, const QString& table) const;
    // Makes the new keys of the table go on past the largest one there, after rows were
    // written with their keys. The file's counter follows such rows by itself; a server's key
    // sequence does not.
    virtual void setKeysPast(SqlConnection& connection, const QString& table, const QString& keyColumn) const;

    // The statement without the ORDER BY that ends it, for a dataset that sorts its rows
    // itself: the engine then does not sort them a second time. Unchanged when it has none at
    // its top level, or when a LIMIT or OFFSET after it makes the order choose the rows.
    virtual QString withoutFinalOrder(const QString& select) const;

    // What reports count in: a date-time expression as whole seconds since 1970-01-01 00:00:00
    // of the same wall clock (an integer expression), and the first day of its day, week (from
    // Monday) or month as the text "YYYY-MM-DD" (a text expression), for grouping by it.
    enum class DateUnit
    {
        Day,
        Week,
        Month
    };
    virtual QString epochSeconds(const QString& expression) const = 0;
    virtual QString dateBucket(const QString& expression, DateUnit unit) const = 0;
    // The larger and the smaller of two values that are not null.
    virtual QString greatest(const QString& a, const QString& b) const = 0;
    virtual QString least(const QString& a, const QString& b) const = 0;

    // The tables a statement reads: the names after FROM and JOIN, each once.
    static QStringList tablesRead(const QString& select);
    // Whether the statement deletes rows: a reference it breaks is a row still in use.
    static bool deletes(const QString& sql);
};

} // namespace arenda
