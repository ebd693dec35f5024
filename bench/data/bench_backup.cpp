// The upgrade of a file made before the schema additions, with its backup, and the day's backup
// of an up-to-date file, as the program makes them; prints the times and the longest pause
// between two reports of progress (what the wait window waits for to be painted again).
//   bench_backup FOLDER [SCALE]   (SCALE of arenda-db demo, 5000 unless given)
// The files are made in FOLDER first: old.db with the demo's clients, tools, agreements and
// positions in the seed's tables only (DemoData before the additions, as the program made them),
// new.db as arenda-db demo makes it.
#include "data/DailyBackup.h"
#include "data/DatabaseCreation.h"
#include "data/DatabaseUpgrade.h"
#include "data/Schema.h"
#include "dataset/DatabaseConnection.h"
#include "dataset/DatabaseError.h"
#include "dbtool/DemoData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace arenda;

namespace {

const QString Password = QStringLiteral("bench");

// Times the reports of progress: the longest pause between two of them.
struct Pauses
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    BackupProgress progress()
    {
        clock.start();
        BackupProgress p;
        p.report = [this](int) {
            const qint64 at = clock.elapsed();
            longest = std::max(longest, at - last);
            last = at;
        };
        return p;
    }
};

void make(const QString& path, int scale, bool beforeAdditions)
{
    if (QFileInfo::exists(path))
        return;
    QElapsedTimer timer;
    timer.start();
    DemoData demo(1, scale, QDate::currentDate());
    demo.setBeforeAdditions(beforeAdditions);
    createDatabase(path, Password, [&](SqlConnection& c) {
        if (beforeAdditions)
            c.exec(schemaSql(c.dialect()));
        else
            createSchema(c);
        demo.fill(c);
    });
    std::printf("%s made in %lld ms (%lld MB)\n", qPrintable(QFileInfo(path).fileName()), timer.elapsed(),
                QFileInfo(path).size() >> 20);
}

std::unique_ptr<DatabaseConnection> open(const QString& path)
{
    auto c = std::make_unique<DatabaseConnection>();
    c->setDatabase(path);
    c->setPassword(Password);
    c->connect();
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "%s FOLDER [SCALE]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int scale = argc > 2 ? std::atoi(argv[2]) : 5000;
    try {
        makeFolder(folder.path());
        const QString old = folder.filePath(QStringLiteral("old.db"));
        const QString current = folder.filePath(QStringLiteral("new.db"));
        make(old, scale, true);
        make(current, scale, false);

        // The upgrade: the backup beside the file, then the additions.
        QFile::remove(upgradeBackupPath(old, 0));
        const QString work = folder.filePath(QStringLiteral("upgraded.db"));
        QFile::remove(work);
        QFile::remove(folder.filePath(QStringLiteral("upgraded.before-upgrade-0.db")));
        QFile::copy(old, work);
        {
            Pauses pauses;
            QElapsedTimer timer;
            timer.start();
            const auto db = open(work);
            const UpgradeResult result = upgradeDatabase(*db, work, Password, pauses.progress());
            std::printf("Upgrade from additions %d to %d with its backup: %lld ms (longest pause %lld ms)\n",
                        result.from, result.to, timer.elapsed(), pauses.longest);
        }

        // The day's backup when the program closes.
        const QString backups = folder.filePath(QStringLiteral("backups"));
        QDir(backups).removeRecursively();
        {
            const auto db = open(current);
            Pauses pauses;
            QElapsedTimer timer;
            timer.start();
            makeDailyBackup(*db, current, Password, backups, 14, QDateTime::currentDateTime(),
                            pauses.progress());
            std::printf("The day's backup of %s: %lld ms (longest pause %lld ms)\n",
                        qPrintable(QFileInfo(current).fileName()), timer.elapsed(), pauses.longest);
        }
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
