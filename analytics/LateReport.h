#pragma once

#include "analytics/ReportTable.h"
#include "dataset/Money.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

namespace arenda {

class SqlConnection;

// The agreements that are late now: not returned, their planned return passed, tools still out.
// An agreement is late by the days started since its planned return (1 to 24 hours late is one
// day), and falls in the bucket 1–3, 4–7, 8–30 or over 30 days. Each one names its client with
// the telephone, what it owes by the desk's rules as if returned now, and the market value of
// its positions still out.
struct LateReport
{
    static constexpr int BucketCount = 4;
    // "1–3 дн.", "4–7 дн.", "8–30 дн.", "более 30 дн.".
    static QString bucketTitle(int bucket);
    // The bucket of an agreement late by these days (at least 1).
    static int bucketOf(qint64 daysLate);

    struct Agreement
    {
        qint64 key = 0;
        QString number;
        QString client;
        QString telephone;
        QDateTime handedOut;
        QDateTime returnDue;
        qint64 daysLate = 0;
        int bucket = 0;
        int toolsOut = 0;
        Money owed;  // never below zero
        Money value; // market value of the positions still out
    };
    struct Bucket
    {
        int agreements = 0;
        int clients = 0;
        Money owed;
        Money value;
    };

    QDateTime now;
    std::vector<Agreement> agreements; // the latest first
    std::array<Bucket, BucketCount> buckets{};

    static LateReport compute(SqlConnection& connection, const QDateTime& now);

    // The printable list for calling round: one line per agreement.
    ReportTable table() const;
    ReportTable bucketTable() const;
};

} // namespace arenda
