#pragma once

#include "dbtool/DemoRandom.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace arenda {

class SqlConnection;

// How many rows the demonstration data wrote to each table.
struct DemoCounts
{
    qint64 clients = 0;
    qint64 brands = 0;
    qint64 types = 0;
    qint64 tools = 0;
    qint64 agreements = 0;
    qint64 positions = 0;
};

// Realistic sample data for a rental desk: clients (people and organisations), tool types,
// manufacturers, the tool inventory, and agreements with their positions over the two years
// before the reference date. The same seed, scale and reference date give the same rows.
// Scale 1 is a desk's first year: 30 clients, 80 tools, 40 agreements; the counts grow with
// the scale.
class DemoData
{
public:
    static constexpr int MaxScale = 10000;
    static constexpr qint64 ClientsPerScale = 30;
    static constexpr qint64 ToolsPerScale = 80;
    static constexpr qint64 AgreementsPerScale = 40;

    // Told when a stage starts (done 0), at every tenth of it, and when it ends.
    using Progress = std::function<void(const QString& stage, qint64 done, qint64 total)>;

    DemoData(quint64 seed, int scale, const QDate& referenceDate);

    void setProgress(Progress progress) { m_progress = std::move(progress); }

    // Writes the data into the database, which holds the schema and no rows, in one
    // transaction. Raises a DatabaseError, or a ToolError when interrupted.
    DemoCounts fill(SqlConnection& connection);

private:
    struct Tool
    {
        qint64 id;
        qint64 rate;
        qint64 value;
        qint64 deposit;
    };
    struct Agreement;

    void insertReferenceBooks(SqlConnection& connection, DemoCounts& counts);
    void insertClients(SqlConnection& connection, DemoCounts& counts);
    void insertTools(SqlConnection& connection, DemoCounts& counts);
    void insertAgreements(SqlConnection& connection, DemoCounts& counts);
    std::vector<Agreement> planAgreements();
    void planDates(Agreement& agreement);

    QString personName(bool female, bool initials);
    QString passport(bool moscow);
    QString address(bool moscow, bool office);
    QString phoneNumber(const QString& code);
    QString mobilePhone();
    QString officePhone();
    QString serialNumber(const QString& brand, bool inventoryNumber);
    QString dateTimeText(qint64 seconds) const;
    void report(const QString& stage, qint64 done, qint64 total);

    DemoRandom m_random;
    qint64 m_scale;
    QDate m_reference;
    Progress m_progress;

    std::vector<qint64> m_brandIds;
    std::vector<qint64> m_typeIds;
    std::vector<qint64> m_clientIds;
    std::vector<bool> m_clientIsOrganisation;
    std::vector<Tool> m_tools;
};

} // namespace arenda
