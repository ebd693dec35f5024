#pragma once

#include "data/ChangeLog.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

namespace arenda {

class SqlConnection;

// The change log told in the desk's words: every field of a change as a line of its own, named
// by the title the user knows from the grids and the pages («Тариф (руб./сут.)»), its old and
// new values as the program shows them (money with two decimals, date-times the Russian way, a
// client, type, manufacturer or tool by its name), who made it and when. What the history
// window shows and `arenda-db history` prints.
class ChangeHistory
{
public:
    struct Line
    {
        QDateTime moment;
        QString who; // "desk (user)", or "другая программа"
        QString subject; // "Договор № 15", "Позиция договора «Перфоратор Makita HR2470»"
        QString action; // "добавление", "изменение", "удаление"
        QString field;  // the field's title
        QString before; // empty for a new row's value
        QString after;  // empty for a deleted row's value
    };

    // References are named by what the database holds now, read on the connection.
    explicit ChangeHistory(SqlConnection& connection) : m_connection(connection) {}

    std::vector<Line> lines(const std::vector<ChangeLog::Entry>& entries);

    static QString tableTitle(const QString& table);
    static QString fieldTitle(const QString& table, const QString& field);
    static QString who(const ChangeLog::Entry& entry);
    static QString actionText(ChangeLog::Operation operation);
    // A value as the program shows it: the text the log stores, read by the field's kind.
    QString valueText(const QString& table, const QString& field, const QVariant& stored);
    // One line of `arenda-db history`: when, who, what, the field, old → new.
    static QString lineText(const Line& line);

    // The row a change is of, by the name the desk knows it by (what it is called now, else as the
    // change left it); by its key when it has none.
    QString subjectOf(const ChangeLog::Entry& entry, const std::vector<ChangeLog::FieldChange>& fields);

private:
    QString referenceText(const QString& field, qint64 key);

    SqlConnection& m_connection;
    QHash<QString, QString> m_names; // "field:key" -> name
};

} // namespace arenda
