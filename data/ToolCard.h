#pragma once

#include "data/RentalRules.h"
#include "data/ToolLife.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace arenda {

class SqlConnection;

// A tool's life with the desk at a moment: what it is, every agreement it was in with the days
// and the income of its position, the days it was out in the last year, its repairs and its
// write-off. Read from the database for one tool through the positions' index by tool; nothing
// else is read whole.
struct ToolCard
{
    // The tool's position in one agreement.
    struct Rental
    {
        qint64 agreement = 0;
        qint64 position = 0;
        QString number;
        QDateTime date;
        QString client;
        QDateTime handedOut;  // invalid: not handed out
        QDateTime returnDue;  // invalid: no planned return
        QDateTime returned;   // the position's return, or its agreement's; invalid while it is out
        bool settled = false; // its charge was written at its return
        bool out = false;     // handed out by the moment and not back
        // The days of the rental as the desk's rules count them (up to the moment while it is
        // out); 0 before the hand-out.
        int days = 0;
        // What the position was charged: its rent and late fee, as settled or as if it came back
        // at the moment; nothing when beyond money's range.
        std::optional<Money> income;
    };

    qint64 tool = 0;
    QString type;
    QString brand;
    QString model;
    QString serialNumber;
    Money rate;
    Money deposit;
    Money value;
    std::vector<Rental> rentals; // the latest hand-out first, those not handed out before them
    int daysOutInYear = 0;
    Money income;                          // the sum of the positions' income that could be counted
    std::vector<ToolLife::Repair> repairs; // the earliest first
    std::optional<ToolLife::WriteOff> writeOff;

    // Reads the card at `now`: the tool's row with its type and manufacturer, its positions
    // (index ixArgObjObj) with their agreements and clients by key, the days by the rules, the
    // repairs and write-off from the life kept. Nothing when there is no such tool. Raises a
    // DatabaseError.
    static std::optional<ToolCard> read(SqlConnection& connection, ToolLife& life, const RentalRules& rules,
                                        qint64 tool, const QDateTime& now);

    // The days a tool was out during the 365 days before `now`, from the periods it was out
    // (from, until; until invalid: still out, up to now). Overlapping or touching periods count
    // once; each stretch out counts its days as the rules count a rental's days, at least one.
    static int daysOut(const std::vector<std::pair<QDateTime, QDateTime>>& periods, const QDateTime& now,
                       const RentalRules& rules);
};

} // namespace arenda
