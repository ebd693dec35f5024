#include "report/ToolLabels.h"
#include "tests/support/BarcodeScan.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    // Every serial number comes back from the printed sheet as a scanner reads it; a tool
    // without one, or with letters Code 128 cannot hold, gets a label without a barcode and is
    // named.
    void barcodesReadBack()
    {
        QTemporaryDir dir;
        std::vector<ToolLabels::Label> labels = {
            {QStringLiteral("Перфоратор"), QStringLiteral("Bosch"), QStringLiteral("GBH 2-26"),
             QStringLiteral("SN-0001")},
            {QStringLiteral("Дрель"), QStringLiteral("Makita"), QStringLiteral("HP1630"),
             QStringLiteral("4011009387")},
            {QStringLiteral("Генератор"), QString(), QStringLiteral("Huter DY6500L"),
             QStringLiteral("hut/65-a.x 77")},
            {QStringLiteral("Пила"), QStringLiteral("Интерскол"), QStringLiteral("ДП-190"), QString()},
            {QStringLiteral("Лестница"), QString(), QString(), QStringLiteral("Л-12")},
        };
        // A second sheet: 24 labels a sheet.
        for (int i = 0; i < 22; ++i)
            labels.push_back({QStringLiteral("Уровень"), QStringLiteral("ADA"), QStringLiteral("Cube"),
                              QStringLiteral("ADA%1").arg(1000 + i)});
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        const ToolLabels::Result result = ToolLabels::writePdf(labels, pdf);
        QCOMPARE(result.pages, 2);
        QCOMPARE(result.withoutBarcode.size(), 2);
        QVERIFY(result.withoutBarcode.at(0).startsWith(
            QStringLiteral("«Пила Интерскол ДП-190»: нет серийного номера")));
        QVERIFY(result.withoutBarcode.at(1).contains(QStringLiteral("«Л-12»")));

        QStringList expected;
        for (const ToolLabels::Label& label : labels)
            if (!label.serial.isEmpty() && label.serial != QStringLiteral("Л-12"))
                expected << label.serial;
        expected.sort();
        QCOMPARE(scannedBarcodes(pdf, dir.path()), expected);

        // The labels' texts are in the PDF as text.
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("Перфоратор")));
        QVERIFY(text.contains(QStringLiteral("без серийного номера")));
    }

    void unwritableFile()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("missing/labels.pdf"));
        try {
            ToolLabels::writePdf({{QStringLiteral("Дрель"), QString(), QString(), QStringLiteral("1")}}, pdf);
            QFAIL("written");
        } catch (const std::runtime_error& e) {
            QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не удалось записать файл «")));
        }
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
