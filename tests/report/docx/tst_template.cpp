#include "report/docx/ContentTypes.h"
#include "report/docx/Document.h"
#include "report/docx/Package.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using arenda::docx::Document;

namespace {

const QString TemplatePath = QStringLiteral(ARENDA_TEMPLATE);

const QStringList Placeholders = {
    "[ClntNm]", "[ClntPsprt]", "[ClntTel]", "[ClntAdr]", "[AgrTrf]",    "[AgrDpst]", "[AgrDt]", "[AgrTime]",
    "[IssDt]",  "[IssTime]",   "[RtnDt]",   "[RtnTime]", "[FactRtnDt]", "[DaysCnt]", "[AgrN]",  "[GraceTm]",
};

// A document made from the template as the program prints it: three positions and every
// placeholder replaced.
Document filledAgreement()
{
    Document document = Document::fromTemplate(TemplatePath);
    const QStringList tools = {"Перфоратор Makita HR2470", "Дрель-шуруповёрт Bosch GSR 12V (SN: 123)",
                               "Пила дисковая Интерскол ДП-190"};
    for (int i = 0; i < tools.size(); ++i) {
        if (document.rowCount(1) < i + 2)
            document.insertRowBelow(1, document.rowCount(1));
        const int row = document.rowCount(1);
        document.setCellText(1, row, 2, tools[i]);
        document.setCellText(1, row, 3, QStringLiteral("%1,00").arg(300 + 100 * i));
        document.setCellText(1, row, 4, QStringLiteral("900,00"));
        document.setCellText(1, row, 5, QStringLiteral("12 500,00"));
        document.setCellText(1, row, 1, QString::number(i + 1));
    }
    const QStringList values = {"Иванов Иван Иванович",
                                "45 06 123456, выдан ОВД «Тверской» 01.02.2010",
                                "+7 (916) 123-45-67",
                                "г. Москва, ул. Тверская, д. 1, кв. 2",
                                "1 200,00",
                                "5 000,00",
                                "12.03.2024",
                                "10:15:00",
                                "12.03.2024",
                                "10:20:00",
                                "15.03.2024",
                                "10:00:00",
                                " --- ",
                                "3",
                                "15",
                                "1 ч"};
    for (int i = 0; i < Placeholders.size(); ++i) {
        if (document.replaceAll(Placeholders[i], values[i]) < 1)
            qWarning("%s not replaced", qPrintable(Placeholders[i]));
    }
    return document;
}

} // namespace

class TestTemplate : public QObject
{
    Q_OBJECT

private slots:
    void holdsWhatThePrintingNeeds();
    void fillsCompletely();
    void convertsToPdf();
};

void TestTemplate::holdsWhatThePrintingNeeds()
{
    QVERIFY2(QFile::exists(TemplatePath), qPrintable(TemplatePath));
    const arenda::docx::Package package = arenda::docx::Package::read(TemplatePath);
    QCOMPARE(arenda::docx::ContentTypes(package).typeOf(QStringLiteral("word/document.xml")),
             QString::fromLatin1(Document::TemplateMainType));

    const Document document = Document::open(TemplatePath);
    QVERIFY(document.tableCount() >= 1);
    QCOMPARE(document.columnCount(1), 5);
    QCOMPARE(document.rowCount(1), 2);
    const QStringList headings = {"№", "Инструмент", "Тариф (руб./сут.)", "Оплачено", "Рын. стоимость"};
    for (int c = 1; c <= 5; ++c) {
        QCOMPARE(document.cellText(1, 1, c), headings[c - 1]);
        QCOMPARE(document.cellText(1, 2, c), QString());
    }
    const QString text = document.bodyText();
    QVERIFY(text.startsWith(QStringLiteral("Договор аренды № [AgrN] от [AgrDt]\n")));
    for (const QString& placeholder : Placeholders)
        QVERIFY2(text.contains(placeholder), qPrintable(placeholder));
    QVERIFY(text.contains(QStringLiteral("Итого тариф в сутки: [AgrTrf] руб.")));
    QVERIFY(text.contains(QStringLiteral("Залог: [AgrDpst] руб.")));
}

void TestTemplate::fillsCompletely()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("Договор.docx"));
    filledAgreement().save(out);

    const Document document = Document::open(out);
    QCOMPARE(document.rowCount(1), 4);
    QCOMPARE(document.cellText(1, 4, 1), QStringLiteral("3"));
    QCOMPARE(document.cellText(1, 4, 2), QStringLiteral("Пила дисковая Интерскол ДП-190"));
    const QString text = document.bodyText();
    for (const QString& placeholder : Placeholders)
        QVERIFY2(!text.contains(placeholder, Qt::CaseInsensitive), qPrintable(placeholder));
    QVERIFY(text.contains(QStringLiteral("____________ / Иванов Иван Иванович")));
    QVERIFY(text.contains(QStringLiteral("Срок аренды: 3 сут.")));
    QVERIFY(text.contains(QStringLiteral("если они длятся дольше 1 ч.")));
    QVERIFY(text.startsWith(QStringLiteral("Договор аренды № 15 от 12.03.2024\n")));
}

void TestTemplate::convertsToPdf()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString docx = dir.filePath(QStringLiteral("agreement.docx"));
    filledAgreement().save(docx);

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), docx});
    QVERIFY(process.waitForFinished(180000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAll().constData());
    QFile pdf(dir.filePath(QStringLiteral("agreement.pdf")));
    QVERIFY2(pdf.open(QIODevice::ReadOnly), process.readAll().constData());
    QVERIFY(pdf.read(5) == "%PDF-");
}

QTEST_GUILESS_MAIN(TestTemplate)
#include "tst_template.moc"
