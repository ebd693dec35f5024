// How fast the grid's model answers one screen of cells (40 rows of 6 columns) from a dataset of
// 200 000 rows, at the top, in the middle and at the end of the list.
#include "controls/DBGridModel.h"
#include "dataset/DataSource.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/Dataset.h"
#include "dataset/Field.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace arenda;

namespace {

// Both the number of rows inserted and the number the model must report. The screen positions in
// main are computed from it, so at least ScreenRows rows are needed.
constexpr int Rows = 200000;
constexpr int ScreenRows = 40;
constexpr int Repeats = 200;

void fill(SqlConnection& db)
{
    db.exec(QStringLiteral(R"(
CREATE TABLE Tp (TpID INTEGER PRIMARY KEY AUTOINCREMENT, TpNm VARCHAR(255));
CREATE TABLE RntObj (RntObjID INTEGER PRIMARY KEY AUTOINCREMENT, Tp INTEGER REFERENCES Tp(TpID),
  Mdl VARCHAR(255), SN VARCHAR(255), RntPrc MONEY, Dt DATETIME);
)"));
    db.beginWriteTransaction();
    {
        const auto types = db.prepare(QStringLiteral("INSERT INTO Tp (TpNm) VALUES (?)"));
        for (int i = 1; i <= 50; ++i) {
            types->bindAt(1, QStringLiteral("Тип инструмента %1").arg(i));
            types->exec();
            types->reset();
        }
        const auto rows =
            db.prepare(QStringLiteral("INSERT INTO RntObj (Tp, Mdl, SN, RntPrc, Dt) VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < Rows; ++i) {
            rows->bindAt(1, qint64(i % 50 + 1));
            rows->bindAt(2, QStringLiteral("Модель %1").arg(i));
            rows->bindAt(3, QStringLiteral("SN-%1").arg(i, 8, 10, QLatin1Char('0')));
            rows->bindAt(4, qint64(i) * 125 + 3500000);
            rows->bindAt(5, QStringLiteral("2024-%1-%2 %3:%4:00")
                                .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                .arg(i % 24, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')));
            rows->exec();
            rows->reset();
        }
    }
    db.commit();
}

// Asks for every cell of a screen as the view does when it paints: the text and the alignment.
qint64 screen(const DBGridModel& model, int top)
{
    QElapsedTimer timer;
    timer.start();
    // Summing the sizes uses every result, so the calls cannot be optimised away, and a total of
    // zero reveals a screen without content.
    qsizetype characters = 0;
    for (int r = top; r < top + ScreenRows; ++r) {
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex index = model.index(r, c);
            characters += model.data(index, Qt::DisplayRole).toString().size();
            characters += model.data(index, Qt::TextAlignmentRole).isValid() ? 1 : 0;
        }
    }
    const qint64 ns = timer.nsecsElapsed();
    return characters > 0 ? ns : -1;
}

// One column of a screen, to show which kinds of cells cost the most.
qint64 column(const DBGridModel& model, int top, int c)
{
    // One clock reading spans all Repeats passes, so the result is a mean, unlike the median taken
    // for whole screens.
    QElapsedTimer timer;
    timer.start();
    qsizetype characters = 0;
    for (int i = 0; i < Repeats; ++i)
        for (int r = top; r < top + ScreenRows; ++r)
            characters += model.data(model.index(r, c), Qt::DisplayRole).toString().size();
    return characters > 0 ? timer.nsecsElapsed() / Repeats : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    QTemporaryDir dir;
    // An empty file is a new database, encrypted as soon as it is written.
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    if (QFile file(path); !file.open(QIODevice::NewOnly))
        return 1;
    DatabaseConnection db;
    db.setDatabase(path);
    db.setPassword(QStringLiteral("bench"));
    db.connect();
    QElapsedTimer timer;
    timer.start();
    fill(db);
    std::printf("created %d rows in %.0f ms\n", Rows, double(timer.nsecsElapsed()) / 1e6);

    Dataset types(QStringLiteral("tbTp"), &db);
    types.setSql(QStringLiteral("SELECT * FROM Tp;"));
    Dataset tools(QStringLiteral("qrRntObj"), &db);
    tools.setSql(QStringLiteral("SELECT * FROM RntObj;"));
    tools.addLookupField(QStringLiteral("luTp"), QStringLiteral("Tp"), &types, QStringLiteral("TpID"),
                         QStringLiteral("TpNm"));
    DataSource source(QStringLiteral("dsRntObj"), &tools);
    DBGridModel model;
    model.setDataSource(&source);
    for (const char* name : {"luTp", "Mdl", "SN", "RntPrc", "Dt", "RntObjID"})
        model.addColumn({QString::fromLatin1(name), QString(), 0, false});

    timer.restart();
    types.open();
    tools.open();
    std::printf("opened in %.0f ms, %d rows, %d columns\n", double(timer.nsecsElapsed()) / 1e6,
                model.rowCount(), model.columnCount());
    if (model.rowCount() != Rows) {
        std::fprintf(stderr, "the model shows %d rows instead of %d\n", model.rowCount(), Rows);
        return 1;
    }

    const struct
    {
        const char* name;
        int top;
    } places[] = {{"top", 0}, {"middle", Rows / 2 - ScreenRows / 2}, {"end", Rows - ScreenRows}};

    std::printf("%-8s %12s %12s %12s\n", "screen", "first, us", "median, us", "best, us");
    bool fast = true;
    for (const auto& place : places) {
        const qint64 first = screen(model, place.top);
        std::vector<qint64> times;
        for (int i = 0; i < Repeats; ++i)
            times.push_back(screen(model, place.top));
        if (first < 0 || times.front() < 0) {
            std::fprintf(stderr, "the screen at row %d is empty\n", place.top);
            return 1;
        }
        std::sort(times.begin(), times.end());
        const double median = double(times[times.size() / 2]) / 1e3;
        std::printf("%-8s %12.1f %12.1f %12.1f\n", place.name, double(first) / 1e3, median,
                    double(times.front()) / 1e3);
        fast = fast && median < 1000.0;
    }
    std::printf("one column of a screen in the middle, text only:\n");
    for (int c = 0; c < model.columnCount(); ++c)
        std::printf("  %-10s %8.1f us\n", qPrintable(model.column(c).fieldName),
                    double(column(model, Rows / 2, c)) / 1e3);
    std::printf("%d x %d cells per screen; target under 1000 us per screen: %s\n", ScreenRows,
                model.columnCount(), fast ? "met" : "missed");
    return 0;
}
