// Times the agreements list's search on a large database (made by arenda-db demo --scale 5000):
// the first search, which reads every search text (the agreements, the clients and the serial
// numbers of the positions), then each search as the list's box asks it after the typing pause
// (the agreements found, and the list of 200 000 agreements filtered by them), then a search
// after one client and one agreement changed. Median and slowest of seven runs each.
//   bench_search PATH|URI      (password from ARENDA_DB_PASSWORD)
#include "bench/support/BenchDesk.h"
#include "data/TDM.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace arenda;

namespace {

// What the box does after the pause: the text searched, the list filtered by it.
int search(TDM& dm, const QString& text)
{
    dm.agreementSearch().setText(text);
    dm.qrRntAgrLst.refilter(dm.deskDay().agreementsFiltered());
    return dm.qrRntAgrLst.recordCount();
}

QString cell(TDM& dm, const char* sql)
{
    return dm.DB.scalar(QString::fromLatin1(sql)).toString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<TDM> dm = bench::openDesk(argc, argv, "PATH|URI");
    if (!dm)
        return 2;
    dm->deskDay().setOnlyNotReturned(false);
    std::printf("Agreements in the list: %d\n", dm->qrRntAgrLst.recordCount());

    // Texts a clerk types: a phone fragment, a part of a name, a number, a serial number, a
    // passport part, nothing to find.
    const QString phone =
        cell(*dm, "SELECT Tel FROM Clnt WHERE Tel IS NOT NULL ORDER BY ClntID LIMIT 1 OFFSET 777");
    const QString name = cell(*dm, "SELECT Nm FROM Clnt ORDER BY ClntID LIMIT 1 OFFSET 4321");
    const QString number =
        cell(*dm, "SELECT N FROM RntAgr WHERE N IS NOT NULL ORDER BY RntAgrID LIMIT 1 OFFSET 99999");
    const QString serial =
        cell(*dm, "SELECT SN FROM RntObj WHERE SN IS NOT NULL ORDER BY RntObjID LIMIT 1 OFFSET 1234");
    const QString passport =
        cell(*dm, "SELECT Psprt FROM Clnt WHERE Psprt IS NOT NULL ORDER BY ClntID LIMIT 1 OFFSET 999");
    const std::vector<std::pair<const char*, QString>> texts = {
        {"phone fragment", phone.right(9).left(7)},
        {"part of a name", name.section(QLatin1Char(' '), 0, 0).left(6)},
        {"agreement number", number},
        {"serial number", serial},
        {"passport part", passport.right(6)},
        {"nothing found", QStringLiteral("ЖЖЖЖЖ")},
    };

    QElapsedTimer t;
    t.start();
    dm->agreementSearch().read();
    std::printf("First search: the texts read in %.0f ms\n", double(t.nsecsElapsed()) / 1e6);

    auto timed = [&](const char* what, const QString& text, const std::function<void()>& before) {
        std::vector<double> runs, finding;
        int found = 0;
        for (int run = 0; run < 7; ++run) {
            search(*dm, QString());
            if (before)
                before();
            t.restart();
            found = int(dm->agreementSearch().find(text).size());
            finding.push_back(double(t.nsecsElapsed()) / 1e6);
            search(*dm, QString());
            if (before)
                before();
            t.restart();
            found = search(*dm, text);
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        std::sort(finding.begin(), finding.end());
        std::printf("%-24s «%s»: %6d found, median %.1f ms (finding alone %.1f ms), slowest %.1f ms\n", what,
                    qPrintable(text), found, runs[runs.size() / 2], finding[finding.size() / 2], runs.back());
    };
    for (const auto& [what, text] : texts)
        timed(what, text, nullptr);
    // A client and an agreement changed since (a save here, a row of another desk's log): read
    // again by key before the search.
    const qint64 client = dm->DB.scalar(QStringLiteral("SELECT min(ClntID) FROM Clnt")).toLongLong();
    const qint64 agreement = dm->DB.scalar(QStringLiteral("SELECT max(RntAgrID) FROM RntAgr")).toLongLong();
    timed("after two rows changed", texts.front().second, [&] {
        dm->agreementSearch().clientsChanged({client});
        dm->agreementSearch().agreementsChanged({agreement});
    });
    std::printf("Peak memory: %ld MB\n", bench::peakKb() / 1024);
    return 0;
}
