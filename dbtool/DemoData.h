#pragma once

#include "dbtool/DemoRandom.h"

#include <QDate>
#include <QDateTime>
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
    qint64 payments = 0;
    qint64 charges = 0;
    qint64 repairs = 0;
    qint64 writeOffs = 0;
    qint64 stopped = 0; // clients on the stop-list
};

// Realistic sample data for a rental desk: clients (people and organisations), tool types,
// manufacturers, the tool inventory, and agreements with their positions over the two years
// before the reference date, with the money of each as the desk's rules count it (RentalRules'
// defaults): the rent paid in advance and at the return, late fees, deposits taken, returned or
// kept against a debt, a few other charges, partial returns, a few debts and overdue agreements;
// a few tools in repair (one on the reference date, the rest before it) and a few written off,
// none of them held by an open agreement, and a client or two on the stop-list with a reason.
// The same seed, scale and reference date give the same rows. Scale 1 is a desk's first year:
// 30 clients, 80 tools, 40 agreements; the counts grow with the scale.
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
    // Fills a database with the seed's tables only, as the program made them before its schema
    // additions: the same clients, tools, agreements and positions, with no money movements,
    // returns or charges, the rent paid only in the positions (for trying an upgrade).
    void setBeforeAdditions(bool before) { m_beforeAdditions = before; }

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
    struct Agreement
    {
        enum Status
        {
            Returned,
            Open,
            Overdue
        };
        Status status = Returned;
        qsizetype client = 0;
        bool numbered = true;
        qint64 days = 1; // rental days agreed
        // Seconds from the start of the reference date.
        qint64 dt = 0;
        qint64 handedOut = 0;
        qint64 due = 0;
        qint64 returned = 0; // only when Returned
    };

    // What an agreement's positions were charged and paid, and its money movements; moments in
    // seconds from the start of the reference date, money in ten-thousandths.
    struct AgreementMoney
    {
        struct Position
        {
            bool settled = false;
            qint64 returned = 0; // when settled
            qint64 days = 0;
            qint64 lateDays = 0;
            qint64 rent = 0;
            qint64 lateFee = 0;
            qint64 paid = 0; // the rent paid, spread over the positions in key order
        };
        struct Movement
        {
            qint64 at;
            int kind; // AgrPay.Kind; 0: another charge (AgrChrg)
            qint64 amount;
            QString note;
        };
        std::vector<Position> positions;
        std::vector<Movement> movements;
    };

    // The money of an agreement with positions of those tools and that deposit, by the rules.
    AgreementMoney planMoney(const Agreement& agreement, const std::vector<size_t>& tools, qint64 deposit);
    // The program's reading of a moment the demo writes.
    QDateTime momentOf(qint64 seconds) const;

    void insertReferenceBooks(SqlConnection& connection, DemoCounts& counts);
    void insertClients(SqlConnection& connection, DemoCounts& counts);
    void insertTools(SqlConnection& connection, DemoCounts& counts);
    void insertAgreements(SqlConnection& connection, DemoCounts& counts);
    void insertToolLife(SqlConnection& connection, DemoCounts& counts);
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
    // The draws of the money, apart from the rest: the same seed gives the same agreements and
    // positions with or without them.
    DemoRandom m_money;
    // And those of the tools' repairs and write-offs and of the stop-list.
    DemoRandom m_life;
    bool m_beforeAdditions = false;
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
