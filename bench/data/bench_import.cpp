// Imports 150 000 clients from a CSV file into a database as the clients book's "Импорт" and
// arenda-db import do: the file read, every row checked against the rules and the database's
// passports, the good rows written in one transaction. Prints the time of each step.
//   bench_import PATH [ROWS]      (password from ARENDA_DB_PASSWORD; the rows go in for good)
#include "bench/support/BenchDesk.h"
#include "data/CsvReader.h"
#include "data/Import.h"
#include "dataset/DatabaseConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace arenda;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = bench::databaseArgument(argc, argv);
    if (path.isEmpty())
        return 2;
    const int rows = argc > 2 ? QByteArray(argv[2]).toInt() : 150000;

    // A desk's list of clients, as a spreadsheet program saves it in Windows-1251.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clients.csv"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QString text = QStringLiteral("ФИО;Паспорт;Адрес;Телефон\r\n");
        for (int i = 0; i < rows; ++i)
            text += QStringLiteral(
                        "Клиентов Клиент Клиентович %1;ИМ %2;\"г. Тверь, ул. Советская, д. %3, кв. %4\";"
                        "+7 (915) %5\r\n")
                        .arg(i)
                        .arg(i, 8, 10, QLatin1Char('0'))
                        .arg(i % 300)
                        .arg(i % 97)
                        .arg(i, 7, 10, QLatin1Char('0'));
        QByteArray bytes;
        bytes.reserve(text.size());
        for (const QChar c : text)
            bytes += c.unicode() < 0x80      ? char(c.unicode())
                     : c.unicode() == 0x0401 ? char(0xA8)
                     : c.unicode() == 0x0451 ? char(0xB8)
                                             : char(0xC0 + (c.unicode() - 0x0410));
        out.write(bytes);
        std::printf("File: %d clients, %.1f MB\n", rows, double(bytes.size()) / (1024 * 1024));
    }

    DatabaseConnection db;
    db.setDatabase(path);
    db.setPassword(qEnvironmentVariable("ARENDA_DB_PASSWORD"));
    db.connect();

    QElapsedTimer total;
    total.start();
    QElapsedTimer step;
    step.start();
    Import import(ImportKind::Clients, CsvReader::read(file));
    const qint64 readMs = step.restart();
    import.check(db);
    const qint64 checkMs = step.restart();
    const Import::Summary summary = import.write(db);
    const qint64 writeMs = step.elapsed();
    std::printf("%s\n", qPrintable(import.table().format));
    std::printf(
        "Read: %lld ms, checked: %lld ms, written: %lld ms (%d clients), in all: %lld ms; peak %ld MB\n",
        readMs, checkMs, writeMs, summary.imported, total.elapsed(), bench::peakKb() / 1024);
    return summary.imported == rows ? 0 : 1;
}
