#include "data/CsvReader.h"
#include "data/Import.h"
#include "dataset/DatabaseError.h"
#include "dataset/Money.h"
#include "tests/support/DeskFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// The bytes of a text in Windows-1251, from the reader's own table read backwards.
QByteArray windows1251(const QString& text)
{
    QHash<QChar, char> codes;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        codes.insert(CsvReader::fromWindows1251(QByteArrayView(&byte, 1)).at(0), byte);
    }
    QByteArray bytes;
    for (const QChar c : text) {
        if (!codes.contains(c))
            qFatal("not in Windows-1251");
        bytes += codes.value(c);
    }
    return bytes;
}

QByteArray utf16(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// A row as the tests write it: its line, then its cells.
QString shown(const ImportTable::Row& row)
{
    return QString::number(row.line) + QLatin1Char(':') + row.cells.join(QLatin1Char('|')) +
           (row.problem.isEmpty() ? QString() : QStringLiteral(" !") + row.problem);
}

QStringList shown(const ImportTable& table)
{
    QStringList rows;
    for (const ImportTable::Row& row : table.rows)
        rows << shown(row);
    return rows;
}

// What the import says of each row: its line, what becomes of it and why.
QStringList outcome(const Import& import)
{
    QStringList rows;
    for (const Import::Row& row : import.rows())
        rows << QStringLiteral("%1 %2%3")
                    .arg(row.line)
                    .arg(Import::statusText(row.status))
                    .arg(row.reason.isEmpty() ? QString() : QStringLiteral(": ") + row.reason);
    return rows;
}

// An amount as the engine gives it: the file's ten-thousandths, or the server's money.
qint64 units(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<arenda::Money>() ? value.value<arenda::Money>().units()
                                                          : value.toLongLong();
}

Import importOf(ImportKind kind, const QString& csv)
{
    return Import(kind, CsvReader::parse(csv.toUtf8(), QStringLiteral("test.csv")));
}

// A desk with a client, two types and a manufacturer whose names differ from the file's in case
// only, and a tool with a serial number.
const QString DeskRows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt) VALUES ('Петров П. П.', '45 10 123456');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Дрель');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc) VALUES (1, 1, 'GBH 2-26', 'AB-77', 5000000);
)");

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Every encoding, separator and quoting a spreadsheet program saves: the encoding and the
    // separator found and told, each row with the line it starts on.
    void csvFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("rows");

        const QString text = QStringLiteral("ФИО;Телефон\nИванов Иван;+7 916 000-00-01\nСидорова Ёлка;\n");
        const QStringList rows{QStringLiteral("2:Иванов Иван|+7 916 000-00-01"),
                               QStringLiteral("3:Сидорова Ёлка|")};
        const QStringList headers{QStringLiteral("ФИО"), QStringLiteral("Телефон")};
        QTest::newRow("UTF-8, semicolons")
            << text.toUtf8() << "CSV, кодировка UTF-8, разделитель: точка с запятой" << headers << rows;
        QTest::newRow("UTF-8 with its mark, commas, CR LF")
            << QByteArray("\xEF\xBB\xBF") + QString(text)
                                                .replace(u';', u',')
                                                .replace(QStringLiteral("\n"), QStringLiteral("\r\n"))
                                                .toUtf8()
            << "CSV, кодировка UTF-8 (с меткой BOM), разделитель: запятая" << headers << rows;
        QTest::newRow("Windows-1251, semicolons")
            << windows1251(text) << "CSV, кодировка Windows-1251, разделитель: точка с запятой" << headers
            << rows;
        QTest::newRow("Windows-1251, commas, CR")
            << windows1251(QString(text).replace(u';', u',').replace(u'\n', u'\r'))
            << "CSV, кодировка Windows-1251, разделитель: запятая" << headers << rows;
        QTest::newRow("UTF-16, tabs") << utf16(QString(text).replace(u';', u'\t'))
                                      << "CSV, кодировка UTF-16, разделитель: табуляция" << headers << rows;
        QTest::newRow("quotes") << QByteArray("Name,Address,Phone\n"
                                              "\"Ivanov, Ivan\",\"Moscow; \"\"Red\"\" sq.\",\"\"\n"
                                              "\"Multi\nline\r\nname\",x,\"a\"b\n"
                                              "\n"
                                              " , ,\n"
                                              "Last,\"no end\n")
                                << "CSV, кодировка UTF-8, разделитель: запятая"
                                << QStringList{QStringLiteral("Name"), QStringLiteral("Address"),
                                               QStringLiteral("Phone")}
                                << QStringList{
                                       QStringLiteral("2:Ivanov, Ivan|Moscow; \"Red\" sq.|"),
                                       QStringLiteral("3:Multi\nline\r\nname|x|ab"),
                                       QStringLiteral("8:Last|no end\n !кавычка, открытая в строке 8, не "
                                                      "закрыта до конца файла")};
        QTest::newRow("headers only, no line break at the end")
            << QByteArray("\n\nТип;Модель") << "CSV, кодировка UTF-8, разделитель: точка с запятой"
            << QStringList{QStringLiteral("Тип"), QStringLiteral("Модель")} << QStringList();
        QTest::newRow("one column") << QByteArray("ФИО\nИванов\n")
                                    << "CSV, кодировка UTF-8, разделитель: точка с запятой"
                                    << QStringList{QStringLiteral("ФИО")}
                                    << QStringList{QStringLiteral("2:Иванов")};
    }
    void csvFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, rows);
        const ImportTable table = CsvReader::parse(bytes, QStringLiteral("test.csv"));
        QCOMPARE(table.format, format);
        QCOMPARE(table.headers, headers);
        QCOMPARE(shown(table), rows);
    }

    void emptyFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("its mark only") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("blank lines and separators") << QByteArray("\r\n ; ;\n\n");
    }
    void emptyFiles()
    {
        QFETCH(QByteArray, bytes);
        try {
            CsvReader::parse(bytes, QStringLiteral("clients.csv"));
            QFAIL("read");
        } catch (const ImportError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Файл «clients.csv» пуст: в нём нет ни заголовков столбцов, ни строк."));
        }
    }

    // The grid's titles, the common other names of the columns, whatever their case and
    // punctuation; a header that names no column, and a second header for a column, fill none.
    void headers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<int>>("mapping");
        QTest::newRow("clients' titles")
            << int(ImportKind::Clients)
            << QStringList{QStringLiteral("Телефон"), QStringLiteral("ФИО/Наименование"),
                           QStringLiteral("Адрес"), QStringLiteral("Паспорт")}
            << QList<int>{1, 3, 2, 0};
        QTest::newRow("clients' variants")
            << int(ImportKind::Clients)
            << QStringList{QStringLiteral(" имя "), QStringLiteral("Примечание"), QStringLiteral("ФИО"),
                           QStringLiteral("ТЕЛ."), QStringLiteral("Паспортные данные")}
            << QList<int>{0, 4, -1, 3};
        QTest::newRow("tools' titles") << int(ImportKind::Tools)
                                       << QStringList{QStringLiteral("Тип"),
                                                      QStringLiteral("Производитель"),
                                                      QStringLiteral("Модель"),
                                                      QStringLiteral("Сер.№"),
                                                      QStringLiteral("Тариф (руб./сут.)"),
                                                      QStringLiteral("Залог"),
                                                      QStringLiteral("Рын. стоимость"),
                                                      QStringLiteral("Состояние")}
                                       << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("tools' variants")
            << int(ImportKind::Tools)
            << QStringList{QStringLiteral("S/N"),   QStringLiteral("Марка"),
                           QStringLiteral("Цена"),  QStringLiteral("Серийный номер"),
                           QStringLiteral("model"), QStringLiteral("Стоимость"),
                           QStringLiteral("Вид")}
            << QList<int>{6, 1, 4, 0, 2, -1, 5};
    }
    void headers()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, headers);
        QFETCH(QList<int>, mapping);
        const std::vector<int> found = ImportColumns::match(ImportKind(kind), headers);
        QCOMPARE(QList<int>(found.begin(), found.end()), mapping);
    }

    // Every kind of bad row, and duplicates within the file and against the database.
    void checks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("outcome");

        const QString tooLong = QString(256, u'я');
        const QString longest = QString(255, u'я');
        // 255 characters that are 510 UTF-16 units: counted as characters, as the store does.
        QString emoji;
        for (int i = 0; i < 255; ++i)
            emoji += QString::fromUcs4(U"\U0001F527");
        QTest::newRow("clients")
            << int(ImportKind::Clients)
            << QStringLiteral("ФИО;Паспорт;Адрес;Телефон\n"
                              "Иванов И. И.;4510 654321;Москва;+7 916\n"
                              ";4510 000000;Тула;\n"
                              "%1;;;\n"
                              "%2;;;\n"
                              "%3;;%1;\n"
                              "Двойник;45-10-654321;;\n"
                              "Петров-2;45 10 123456;;\n"
                              "  Сидоров  ;;;\n")
                   .arg(tooLong, longest, emoji)
            << QStringList{
                   QStringLiteral("2 будет импортирована"),
                   QStringLiteral("3 отклонена: не указано «ФИО/Наименование»."),
                   QStringLiteral("4 отклонена: Текст в поле «ФИО/Наименование» длиннее 255 символов."),
                   QStringLiteral("5 будет импортирована"),
                   QStringLiteral("6 отклонена: Текст в поле «Адрес» длиннее 255 символов."),
                   QStringLiteral("7 пропущена (повтор): тот же паспорт, что в строке 2"),
                   QStringLiteral(
                       "8 пропущена (повтор): клиент с этим паспортом уже есть в базе: «Петров П. П.»"),
                   QStringLiteral("9 будет импортирована")};
        QTest::newRow("tools")
            << int(ImportKind::Tools)
            << QStringLiteral("Тип;Модель;S/N;Цена;Залог;Рын. стоимость\n"
                              "Дрель;HP1630;X1;300,50;1 000;5000.5\n"
                              "Дрель;HP1631;X2;abc;;\n"
                              "Дрель;HP1632;X3;-1;;\n"
                              "Дрель;HP1633;X4;1,00001;;\n"
                              "Дрель;HP1634;X5;;999999999999999999999;\n"
                              ";;X6;1;;\n"
                              ";GSB 13;;;;\n"
                              "Пила;;;;;\n"
                              "Дрель;HP1635; x1 ;;;\n"
                              "Дрель;HP1636;ab-77;;;\n"
                              "Дрель;HP1637;\"X7\nX8\";12;-3;abc\n")
            << QStringList{
                   QStringLiteral("2 будет импортирована"),
                   QStringLiteral("3 отклонена: «abc» не является суммой денег (поле «Тариф (руб./сут.)»)."),
                   QStringLiteral("4 отклонена: Сумма в поле «Тариф (руб./сут.)» не может быть меньше нуля."),
                   QStringLiteral(
                       "5 отклонена: «1,00001» не является суммой денег (поле «Тариф (руб./сут.)»)."),
                   QStringLiteral("6 отклонена: Сумма в поле «Залог» слишком велика."),
                   QStringLiteral("7 отклонена: не указаны ни «Тип», ни «Модель»."),
                   QStringLiteral("8 будет импортирована"),
                   QStringLiteral("9 будет импортирована"),
                   QStringLiteral("10 пропущена (повтор): тот же серийный номер, что в строке 2"),
                   QStringLiteral("11 пропущена (повтор): инструмент с этим серийным номером уже есть в "
                                  "базе: «Перфоратор Bosch GBH 2-26»"),
                   QStringLiteral("12 отклонена: Сумма в поле «Залог» не может быть меньше нуля.; "
                                  "«abc» не является суммой денег (поле «Рын. стоимость»).")};
    }
    void checks()
    {
        QFETCH(int, kind);
        QFETCH(QString, csv);
        QFETCH(QStringList, outcome);
        DeskFile desk(DeskRows);
        const auto db = desk.connect();
        Import import = importOf(ImportKind(kind), csv);
        QVERIFY(import.mappingProblem().isEmpty());
        import.check(*db);
        QCOMPARE(::outcome(import), outcome);
    }

    // The good rows go in, with the types and manufacturers found whatever their case or made
    // once; the refused and skipped rows do not; the report names each with its line.
    void writesGoodRows()
    {
        DeskFile desk(DeskRows);
        const auto db = desk.connect();
        Import import = importOf(ImportKind::Tools,
                                 QStringLiteral("Тип;Производитель;Модель;Сер.№;Тариф;Залог;Рын. стоимость\n"
                                                "дрель;BOSCH;GSB 13;N1;300,5;1000;\n"
                                                "Лестница;Новая марка;;N2;;;\n"
                                                "ЛЕСТНИЦА;новая марка;Л-2;;;;\n"
                                                "Дрель;;GSB 14;N1;;;\n"
                                                "Дрель;;GSB 15;N3;-1;;=HYPERLINK()\n"));
        import.check(*db);
        QCOMPARE(import.newTypes(), 1);
        QCOMPARE(import.newBrands(), 1);
        const Import::Summary summary = import.write(*db);
        QCOMPARE(summary.imported, 3);
        QCOMPARE(summary.typesCreated, 1);
        QCOMPARE(summary.brandsCreated, 1);
        QCOMPARE(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Tp")).toInt(), 3);
        QCOMPARE(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Brnd")).toInt(), 2);
        const auto rows =
            db->prepare(QStringLiteral("SELECT Tp.TpNm, Brnd.BrndNm, RntObj.Mdl, RntObj.SN, RntObj.RntPrc, "
                                       "RntObj.Dpst, RntObj.Prc FROM RntObj LEFT JOIN Tp ON Tp.TpID = "
                                       "RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd "
                                       "WHERE RntObj.RntObjID > 1 ORDER BY RntObj.RntObjID"));
        QStringList written;
        while (rows->next()) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << rows->text(c);
            for (int c = 4; c < 7; ++c)
                cells << (rows->isNull(c) ? QStringLiteral("null") : QString::number(units(rows->value(c))));
            written << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(written, (QStringList{QStringLiteral("Дрель|Bosch|GSB 13|N1|3005000|10000000|null"),
                                       QStringLiteral("Лестница|Новая марка||N2|null|null|null"),
                                       QStringLiteral("Лестница|Новая марка|Л-2||null|null|null")}));

        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("report.csv"));
        import.writeReport(report);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ImportTable back = CsvReader::parse(file.readAll(), report);
        QCOMPARE(back.headers.mid(0, 4), (QStringList{QStringLiteral("Строка"), QStringLiteral("Результат"),
                                                      QStringLiteral("Причина"), QStringLiteral("Тип")}));
        QCOMPARE(back.rows.size(), std::size_t(2));
        QCOMPARE(back.rows[0].cells.mid(0, 3),
                 (QStringList{QStringLiteral("5"), QStringLiteral("пропущена (повтор)"),
                              QStringLiteral("тот же серийный номер, что в строке 2")}));
        QCOMPARE(back.rows[1].cells.at(0), QStringLiteral("6"));
        // A reason's text that a spreadsheet would run is written safe, as the exports write it.
        QCOMPARE(back.rows[1].cells.at(9), QStringLiteral("'=HYPERLINK()"));

        // The same file again: every row is there already.
        Import again = importOf(ImportKind::Tools, QStringLiteral("Тип;Модель;Сер.№\nДрель;GSB 13;n1\n"));
        again.check(*db);
        QCOMPARE(again.count(Import::Status::Duplicate), 1);
    }

    // The import is one transaction: a failure half-way leaves the database as it was.
    void failureWritesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("clients") << int(ImportKind::Clients);
        QTest::newRow("tools") << int(ImportKind::Tools);
    }
    void failureWritesNothing()
    {
        QFETCH(int, kind);
        DeskFile desk(DeskRows);
        const auto db = desk.connect();
        QString csv = ImportKind(kind) == ImportKind::Clients ? QStringLiteral("ФИО;Паспорт\n")
                                                              : QStringLiteral("Тип;Производитель;Модель\n");
        for (int i = 0; i < 3000; ++i)
            csv += QStringLiteral("Имя %1;Марка %1;М-%1\n").arg(i);
        Import import = importOf(ImportKind(kind), csv);
        import.check(*db);
        QCOMPARE(import.count(Import::Status::Good), 3000);
        const QString before =
            desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Clnt")).toString() + QLatin1Char('/') +
            desk.scalar(QStringLiteral("SELECT COUNT(*) FROM RntObj")).toString() + QLatin1Char('/') +
            desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Brnd")).toString();
        int calls = 0;
        try {
            import.write(*db, [&](int done, int) {
                ++calls;
            // Many rows are written by now, and some manufacturers made.
            if (done >= 2000)
                throw DatabaseError(QStringLiteral("Отказ на полпути."));
        });
        QFAIL("written");
    }
    catch (const DatabaseError& e) { QCOMPARE(e.message(), QStringLiteral("Отказ на полпути.")); }
    QCOMPARE(calls, 2);
    QVERIFY(!db->inTransaction());
    const QString after =
        desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Clnt")).toString() + QLatin1Char('/') +
        desk.scalar(QStringLiteral("SELECT COUNT(*) FROM RntObj")).toString() + QLatin1Char('/') +
        desk.scalar(QStringLiteral("SELECT COUNT(*) FROM Brnd")).toString();
    QCOMPARE(after, before);
    // Written afterwards, all of it goes in at once.
    QCOMPARE(import.write(*db).imported, 3000);
}

    // A file of 50 MB: read and checked whole, its last bad row found at its line.
    void largeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("\uFEFFФИО;Паспорт;Адрес;Телефон\r\n").toUtf8());
    int rows = 0;
    QByteArray chunk;
    while (file.size() < 50 * 1024 * 1024) {
        chunk.clear();
        for (int i = 0; i < 1000; ++i, ++rows)
            chunk += QStringLiteral("Клиент номер %1;%2;\"г. Москва, ул. Длинная, д. %1\";+7 900 %3\r\n")
                         .arg(rows)
                         .arg(1000000000 + rows)
                         .arg(rows % 10000000, 7, 10, QLatin1Char('0'))
                         .toUtf8();
        file.write(chunk);
    }
    file.write(";4510;;\r\n");
    file.close();
    QVERIFY(QFileInfo(path).size() > 50 * 1024 * 1024);

    ImportTable table = CsvReader::read(path);
    QCOMPARE(int(table.rows.size()), rows + 1);
    DeskFile desk;
    const auto db = desk.connect();
    Import import(ImportKind::Clients, std::move(table));
    import.check(*db);
    QCOMPARE(import.count(Import::Status::Good), rows);
    QCOMPARE(import.rows().back().line, rows + 2);
    QCOMPARE(import.rows().back().reason, QStringLiteral("не указано «ФИО/Наименование»."));
}

void mappingProblems()
{
    Import clients = importOf(ImportKind::Clients, QStringLiteral("Паспорт;Адрес\n1;2\n"));
    QCOMPARE(clients.mappingProblem(), QStringLiteral("Не выбран столбец «ФИО/Наименование»."));
    clients.setMapping({1, 0, -1, -1});
    QCOMPARE(clients.mappingProblem(), QString());
    Import tools = importOf(ImportKind::Tools, QStringLiteral("Производитель;Залог\nBosch;1\n"));
    QCOMPARE(tools.mappingProblem(), QStringLiteral("Не выбран ни столбец «Тип», ни столбец «Модель»."));
}
}
;

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestImport)
#include "tst_import.moc"
