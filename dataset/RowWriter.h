#pragma once

#include "dataset/UpdateSql.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <vector>

namespace arenda {

class DatabaseError;
class Field;
class SqlConnection;

// Writes a dataset's posted or deleted row to the database, each in one write transaction:
// through the dataset's update statements (parameters named after the fields, OLD_ + name for
// the value the row was read with) or through statements of the connection's dialect made for
// the one table the fields come from, the row found by its key. Before it changes a row it
// checks that the row in the database still holds every value that was read; a row that another
// program changed or deleted meanwhile is refused (Reason::Changed). Values are given by the
// store column of each field.
class RowWriter
{
public:
    struct Target
    {
        QString datasetName;
        QString table;              // empty when the fields come from several tables
        const Field* key = nullptr; // the key field
        const UpdateSql* updateSql = nullptr;
        const QMap<QString, QVariant>* params = nullptr; // lower-case names
        std::vector<const Field*> fields;                // the data fields
    };

    RowWriter(SqlConnection& connection, Target target);

    // A new row; returns the key the database gave it (null when the row had its key).
    QVariant insert(const std::vector<QVariant>& values);
    void update(const std::vector<QVariant>& before, const std::vector<QVariant>& after);
    void remove(const std::vector<QVariant>& before);

private:
    QVariant insertRow(const std::vector<QVariant>& values);
    void updateRow(const std::vector<QVariant>& before, const std::vector<QVariant>& after);
    void removeRow(const std::vector<QVariant>& before);
    void checkRowUnchanged(const std::vector<QVariant>& before);
    void runUpdateSql(const QString& sql, const std::vector<QVariant>* before,
                      const std::vector<QVariant>* after);
    const QString& writeTable() const;
    const Field& keyField() const;
    const Field* findField(const QString& name) const;
    DatabaseError named(const DatabaseError& error) const;
    template <typename F> void inTransaction(F&& write);

    SqlConnection& m_connection;
    Target m_target;
};

} // namespace arenda
