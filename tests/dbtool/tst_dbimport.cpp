#include "dataset/Money.h"
#include "tests/dbtool/ToolFixture.h"
#include "tests/support/DeskFile.h"
#include "tests/support/DocxFixture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;
using namespace testsupport;
using namespace toolfixture;

namespace {

// A workbook of tools as a spreadsheet program writes one: the headers and some names as shared
// strings, other texts kept in their cells, amounts as numbers; rows 4 and 6 are bad.
void writeToolsWorkbook(const QString& path)
{
    docxfixture::Workbook book;
    book.shared = "<si><t>Тип</t></si><si><t>Производитель</t></si><si><t>Модель</t></si>"
                  "<si><t>Серийный номер</t></si><si><t>Цена</t></si><si><t>Залог</t></si>"
                  "<si><t>Перфоратор</t></si><si><r><t>Bo</t></r><r><t>sch</t></r></si>";
    const auto inl = [](const char* ref, const char* text) -> QByteArray {
        return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    const auto shared = [](const char* ref, int index) -> QByteArray {
        return QByteArray("<c r=\"") + ref + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
    };
    const auto number = [](const char* ref, const char* value) -> QByteArray {
        return QByteArray("<c r=\"") + ref + "\"><v>" + value + "</v></c>";
    };
    QByteArray rows = QByteArray("<row r=\"1\">") + shared("A1", 0) + shared("B1", 1) + shared("C1", 2) +
                      shared("D1", 3) + shared("E1", 4) + shared("F1", 5) + "</row>";
    rows += "<row r=\"2\">" + shared("A2", 6) + shared("B2", 7) + inl("C2", "GBH 2-26") + inl("D2", "P-1") +
            number("E2", "500") + number("F2", "3000") + "</row>";
    rows += "<row r=\"3\">" + inl("A3", "Бетономешалка") + inl("B3", "Ленинец") + inl("C3", "СБР-132") +
            number("D3", "4011009387") + number("E3", "1234.5599999999999") + "</row>";
    rows += "<row r=\"4\">" + inl("A4", "Дрель") + inl("C4", "HP1630") + inl("D4", "P-3") +
            number("E4", "-300") + "</row>";
    rows += "<row r=\"5\">" + shared("A5", 6) + inl("B5", "bosch") + inl("C5", "GBH 2-28") +
            inl("D5", "P-4") + "</row>";
    rows += "<row r=\"6\">" + inl("B6", "Makita") + inl("D6", "P-5") + inl("E6", "сто") + "</row>";
    book.sheets.push_back({"Лист1", "worksheets/sheet1.xml", rows});
    docxfixture::writeWorkbook(path, book);
}

QString tools(const DeskFile& desk)
{
    const auto db = desk.connect();
    const auto read =
        db->prepare(QStringLiteral("SELECT Tp.TpNm, Brnd.BrndNm, RntObj.Mdl, RntObj.SN FROM RntObj "
                                   "LEFT JOIN Tp ON Tp.TpID = RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = "
                                   "RntObj.Brnd ORDER BY RntObj.RntObjID"));
    QStringList rows;
    while (read->next())
        rows << QStringList{read->text(0), read->text(1), read->text(2), read->text(3)}.join(
            QLatin1Char('|'));
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TestDbImport : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // A workbook with two bad rows: nothing goes in while they are refused, each is printed
    // with its line and reason; with --skip-bad the others go in, and the report names both.
    void workbookWithBadRows()
    {
        DeskFile desk(QStringLiteral("INSERT INTO Brnd (BrndNm) VALUES ('Bosch');"));
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("инструмент.xlsx"));
        writeToolsWorkbook(book);

        const Run refused =
            runTool({QStringLiteral("import"), desk.path, QStringLiteral("--tools"), book}, {desk.password});
        VERIFY_ONE_ERROR_LINE(refused, QStringLiteral("Ничего не импортировано: отклонено строк: 2"));
        QVERIFY2(refused.out.contains(QStringLiteral("книга Excel (.xlsx), первый лист, строк с данными: 5")),
                 qPrintable(refused.out));
        QVERIFY(refused.out.contains(QStringLiteral("«Сер.№» ← «Серийный номер»")));
        QVERIFY(refused.out.contains(QStringLiteral("«Тариф (руб./сут.)» ← «Цена»")));
        QVERIFY(refused.out.contains(QStringLiteral(
            "Строка 4 отклонена: Сумма в поле «Тариф (руб./сут.)» не может быть меньше нуля.\n")));
        QVERIFY(refused.out.contains(
            QStringLiteral("Строка 6 отклонена: «сто» не является суммой денег (поле «Тариф "
                           "(руб./сут.)»).; не указаны ни «Тип», ни «Модель».\n")));
        QCOMPARE(tools(desk), QString());

        const QString report = dir.filePath(QStringLiteral("отчёт.csv"));
        const Run skipped = runTool({QStringLiteral("import"), desk.path, QStringLiteral("--tools"), book,
                                     QStringLiteral("--skip-bad"), QStringLiteral("--report"), report},
                                    {desk.password});
        QVERIFY2(skipped.status == 0, qPrintable(skipped.err));
        QVERIFY2(skipped.out.contains(
                     QStringLiteral("Импортировано инструментов: 3, новых типов: 2, новых "
                                    "производителей: 1; пропущено повторов: 0, отклонено строк: 2")),
                 qPrintable(skipped.out));
        QCOMPARE(tools(desk), QStringLiteral("Перфоратор|Bosch|GBH 2-26|P-1\n"
                                             "Бетономешалка|Ленинец|СБР-132|4011009387\n"
                                             "Перфоратор|Bosch|GBH 2-28|P-4"));
        const auto db = desk.connect();
        const QVariant rate = db->scalar(QStringLiteral("SELECT RntPrc FROM RntObj WHERE SN = '4011009387'"));
        QCOMPARE(rate.typeId() == qMetaTypeId<Money>() ? rate.value<Money>().units() : rate.toLongLong(),
                 12345600);
        const QString text = QString::fromUtf8(readFile(report));
        QVERIFY(readFile(report).startsWith("\xEF\xBB\xBF"));
        QVERIFY(text.contains(QStringLiteral("Строка;Результат;Причина;Тип;")));
        QCOMPARE(text.count(QStringLiteral("\r\n")), 3);
        QVERIFY(text.contains(QStringLiteral("\r\n4;отклонена;")));
        QVERIFY(text.contains(QStringLiteral("\r\n6;отклонена;")));

        // Once more: every tool is there already; the report is never written over.
        const Run again = runTool({QStringLiteral("import"), desk.path, QStringLiteral("--tools"), book,
                                   QStringLiteral("--skip-bad")},
                                  {desk.password});
        QVERIFY(again.out.contains(
            QStringLiteral("Строка 5 пропущена (повтор): инструмент с этим серийным номером уже "
                           "есть в базе: «Перфоратор Bosch GBH 2-28»")));
        QVERIFY(again.out.contains(QStringLiteral("Импортировано инструментов: 0")));
        const Run existing = runTool({QStringLiteral("import"), desk.path, QStringLiteral("--tools"), book,
                                      QStringLiteral("--report"), report});
        VERIFY_ONE_ERROR_LINE(existing, QStringLiteral("отчёт.csv"));
    }

    void clientsFrom1251()
    {
        DeskFile desk;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("clients.csv"));
        // "ФИО,Телефон" and two clients, in Windows-1251 with commas.
        writeFile(file, QByteArray("\xD4\xC8\xCE,\xD2\xE5\xEB\xE5\xF4\xEE\xED\r\n"
                                   "\xC8\xE2\xE0\xED\xEE\xE2 \xC8. \xC8.,+7 916 000\r\n"
                                   "\"\xCF\xE5\xF2\xF0\xEE\xE2, \xCF. \xCF.\",\r\n"));
        const Run run = runTool({QStringLiteral("import"), desk.path, QStringLiteral("--clients"), file},
                                {desk.password});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(QStringLiteral("CSV, кодировка Windows-1251, разделитель: запятая")));
        QVERIFY(run.out.contains(QStringLiteral("Импортировано клиентов: 2;")));
        QCOMPARE(desk.connect()->texts(QStringLiteral("SELECT Nm FROM Clnt ORDER BY ClntID")),
                 (QStringList{QStringLiteral("Иванов И. И."), QStringLiteral("Петров, П. П.")}));
    }

    // What stops before anything is asked or written.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("neither") << QStringList() << QByteArray() << 2 << "Укажите, что импортировать";
        QTest::newRow("both") << QStringList{QStringLiteral("--clients"), QStringLiteral("FILE"),
                                             QStringLiteral("--tools"), QStringLiteral("FILE")}
                              << QByteArray("ФИО\n") << 2 << "Укажите, что импортировать";
        QTest::newRow("missing") << QStringList{QStringLiteral("--clients"), QStringLiteral("nothing.csv")}
                                 << QByteArray() << 1 << "nothing.csv» не найден.";
        QTest::newRow("empty") << QStringList{QStringLiteral("--clients"), QStringLiteral("FILE")}
                               << QByteArray("\n") << 1
                               << "пуст: в нём нет ни заголовков столбцов, ни строк.";
        QTest::newRow("no name column") << QStringList{QStringLiteral("--clients"), QStringLiteral("FILE")}
                                        << QByteArray("Паспорт;Адрес\n1;2\n") << 1
                                        << "Не выбран столбец «ФИО/Наименование». Ничего не импортировано.";
        QTest::newRow("not a workbook") << QStringList{QStringLiteral("--tools"), QStringLiteral("FILE.xlsx")}
                                        << QByteArray("Тип;Модель\n") << 1 << "не является книгой Excel";
        QTest::newRow("an old binary workbook")
            << QStringList{QStringLiteral("--tools"), QStringLiteral("FILE.xls")}
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) << 1
            << "книга Excel старого формата (.xls): сохраните её в Excel как «Книга Excel (.xlsx)» или «CSV»";
    }
    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QString, error);
        DeskFile desk;
        QTemporaryDir dir;
        for (QString& option : options) {
            if (option.startsWith(QLatin1String("FILE"))) {
                option = dir.filePath(option);
                writeFile(option, content);
            } else if (option.endsWith(QLatin1String(".csv"))) {
                option = dir.filePath(option);
            }
        }
        const Run run = runTool(QStringList{QStringLiteral("import"), desk.path} + options);
        VERIFY_ONE_ERROR_LINE(run, error);
        QCOMPARE(run.status, status);
    }

    void headersOnly()
    {
        DeskFile desk;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("clients.csv"));
        writeFile(file, "ФИО;Паспорт\r\n");
        const Run run = runTool({QStringLiteral("import"), desk.path, QStringLiteral("--clients"), file},
                                {desk.password});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.out.contains(QStringLiteral("строк с данными: 0")));
        QVERIFY(run.out.contains(QStringLiteral("Импортировано клиентов: 0;")));
    }
};

ARENDA_TEST_GUILESS_MAIN_ON_BOTH_ENGINES(TestDbImport)
#include "tst_dbimport.moc"
