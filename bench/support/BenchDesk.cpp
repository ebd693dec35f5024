#include "bench/support/BenchDesk.h"

#include "base/Settings.h"
#include "data/TDM.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/resource.h>

namespace arenda::bench {

QString databaseArgument(int argc, char** argv, const char* what)
{
    if (argc < 2 || !qEnvironmentVariableIsSet("ARENDA_DB_PASSWORD")) {
        const QString program = QFileInfo(QString::fromLocal8Bit(argc > 0 ? argv[0] : "bench")).fileName();
        std::fprintf(stderr, "%s %s, with the password in ARENDA_DB_PASSWORD\n", qPrintable(program), what);
        return QString();
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    settings().DBPath = database;
    settings().DBPassword = qEnvironmentVariable("ARENDA_DB_PASSWORD");
    return database;
}

std::unique_ptr<TDM> openDesk()
{
    auto dm = std::make_unique<TDM>();
    QString error;
    dm->OpenDB(error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    return dm;
}

std::unique_ptr<TDM> openDesk(int argc, char** argv, const char* what)
{
    if (databaseArgument(argc, argv, what).isEmpty())
        return nullptr;
    return openDesk();
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace arenda::bench
