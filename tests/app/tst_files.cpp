#include "app/Startup.h"
#include "app/TfrmMain.h"
#include "base/Dialogs.h"
#include "controls/DBGrid.h"
#include "data/CsvReader.h"
#include "data/Import.h"
#include "data/TDM.h"
#include "refbook/TfrmHdBk.h"
#include "refbook/TfrmImport.h"
#include "report/TRDM.h"
#include "report/docx/XlsxReader.h"
#include "tests/support/BarcodeScan.h"
#include "tests/support/DeskFile.h"
#include "ui_TfrmHdBk.h"
#include "ui_TfrmImport.h"
#include "ui_TfrmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

// The running program on a desk with a client, an agreement and two tools, one of them out.
struct Running : DeskFile
{
    QTemporaryDir files;

    Running()
        : DeskFile(QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Tel) VALUES ('Иванов И.И.', '4510 111111', '555-12-34');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Prc, Dpst) VALUES
  (1, 1, 'GBH 2-26', 'SN-0001', 5000000, 150000000, 30000000),
  (1, 1, 'GBH 2-28', '=cmd', 4000000, NULL, NULL);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:30:00', '1', 1, '2019-12-03 10:30:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES (1, 1, 5000000, 150000000, 0);
)"))
    {
        qputenv("ARENDA_DB_PASSWORD", password.toUtf8());
        clearShownMessages();
        if (!startProgram({QStringLiteral("--db"), path}))
            qFatal("start-up failed");
    }
    ~Running() { endProgram(); }
    Ui::TfrmMain& ui() { return *frmMain->form(); }
    QString file(const QString& name) const { return files.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
    }
};

// Runs the action on the modal dialog the next moment, while the caller shows it.
template <class Dialog> void whenShown(const std::function<void(Dialog&)>& act)
{
    QTimer::singleShot(0, qApp, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no dialog shown");
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

QStringList previewRows(const TfrmImport& dialog)
{
    QStringList rows;
    const Import& import = *dialog.import();
    for (const Import::Row& row : import.rows())
        rows << QStringLiteral("%1 %2").arg(row.line).arg(Import::statusText(row.status));
    return rows;
}

QStringList lastMessages(int count)
{
    QStringList texts;
    const QList<ShownMessage> shown = shownMessages();
    for (qsizetype i = std::max<qsizetype>(0, shown.size() - count); i < shown.size(); ++i)
        texts << shown.at(i).text;
    return texts;
}

} // namespace

class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The clerk imports a spreadsheet of tools with two bad rows: the preview shows the file's
    // kind and every row's fate, a column the clerk chooses anew is checked again, the report
    // names the bad rows, and the good rows reach the tools page.
    void importTools()
    {
        Running r;
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        r.write(QStringLiteral("tools.csv"), "Тип;Марка;Модель;S/N;Цена;Примечание\r\n"
                                             "Дрель;Makita;HP1630;M-1;300;склад 1\r\n"
                                             "Дрель;Makita;HP1631;M-2;-300;склад 1\r\n"
                                             "Пила;Интерскол;ДП-190;sn-0001;100;\r\n"
                                             ";;;M-4;100;\r\n"
                                             "Лестница;;Л-2;M-5;50,5;\r\n");
        const int before = DM->qrRntObj.recordCount();
        setNextFileName(r.file(QStringLiteral("tools.csv")));
        bool shown = false;
        whenShown<TfrmImport>([&](TfrmImport& dialog) {
            shown = true;
            const auto& ui = *dialog.form();
            QVERIFY(ui.lbFile->text().contains(
                QStringLiteral("CSV, кодировка UTF-8, разделитель: точка с запятой")));
            QCOMPARE(previewRows(dialog),
                     (QStringList{QStringLiteral("2 будет импортирована"), QStringLiteral("3 отклонена"),
                                  QStringLiteral("4 пропущена (повтор)"), QStringLiteral("5 отклонена"),
                                  QStringLiteral("6 будет импортирована")}));
            QVERIFY(ui.lbSummary->text().startsWith(QStringLiteral(
                "Будет импортировано: 2; отклонено: 2; пропущено повторов: 1; новых типов: 2, новых "
                "производителей: 1.")));
            QCOMPARE(ui.dbgPreview->model()->rowCount(), 5);
            ui.cbOnlyBad->setChecked(true);
            QCOMPARE(ui.dbgPreview->model()->rowCount(), 3);
            // The notes are no serial numbers: the file's fifth column is chosen for them, and
            // the rows are checked again.
            QComboBox* serial = dialog.findChild<QComboBox*>(QStringLiteral("cbColumnSN"));
            QCOMPARE(serial->currentIndex(), 4);
            serial->setCurrentIndex(6);
            QCOMPARE(previewRows(dialog).at(2), QStringLiteral("4 будет импортирована"));
            QCOMPARE(dialog.import()->rows().at(0).values.at(3), QStringLiteral("склад 1"));
            QCOMPARE(previewRows(dialog).at(1), QStringLiteral("3 отклонена"));
            serial->setCurrentIndex(4);
            setNextFileName(r.file(QStringLiteral("report.csv")));
            setNextAnswer(Answer::Ok);
            ui.btReport->click();
            setNextAnswer(Answer::Ok);
            QCOMPARE(ui.btImport->text(), QStringLiteral("Импортировать хорошие строки"));
            ui.btImport->click();
            QVERIFY(!dialog.isVisible());
        });
        r.ui().tbImportObj->trigger();
        QVERIFY(shown);
        QCOMPARE(lastMessages(1).at(0),
                 QStringLiteral("Импортировано инструментов: 2 (новых типов: 2, новых "
                                "производителей: 1). Отклонено строк: 2, пропущено повторов: 1."));
        QCOMPARE(DM->qrRntObj.recordCount(), before + 2);
        QVERIFY(DM->qrRntObj.locate(QStringLiteral("SN"), QStringLiteral("M-5")));
        QCOMPARE(DM->qrRntObj.fieldByName(QStringLiteral("luTp"))->asString(), QStringLiteral("Лестница"));
        QCOMPARE(DM->qrRntObj.fieldByName(QStringLiteral("RntPrc"))->asMoney(), Money::fromUnits(505000));
        QFile report(r.file(QStringLiteral("report.csv")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const ImportTable back = CsvReader::parse(report.readAll(), report.fileName());
        QCOMPARE(back.rows.size(), std::size_t(3));
        QCOMPARE(back.rows[0].cells.mid(0, 2),
                 (QStringList{QStringLiteral("3"), QStringLiteral("отклонена")}));
    }

    // Cancel imports nothing.
    void cancelImportsNothing()
    {
        Running r;
        r.write(QStringLiteral("tools.csv"), "Тип;Модель\nДрель;HP1630\n");
        const int before = DM->qrRntObj.recordCount();
        setNextFileName(r.file(QStringLiteral("tools.csv")));
        whenShown<TfrmImport>([](TfrmImport& dialog) { dialog.form()->btCancel->click(); });
        r.ui().tbImportObj->trigger();
        QCOMPARE(DM->qrRntObj.recordCount(), before);
        QCOMPARE(r.scalar(QStringLiteral("SELECT COUNT(*) FROM RntObj")).toInt(), before);
    }

    // "Импорт" in the clients book; the client pick offers none.
    void importClientsFromTheBook()
    {
        Running r;
        r.write(QStringLiteral("clients.csv"), "\xEF\xBB\xBF\"ФИО\",\"Паспорт\",\"Телефон\"\n"
                                               "\"Сидоров, С. С.\",\"4510 222222\",\"+7 (916) 000-00-00\"\n"
                                               "\"Иванов-второй\",\"4510111111\",\"\"\n");
        bool shown = false;
        whenShown<TfrmHdBk>([&](TfrmHdBk& book) {
            QVERIFY(book.form()->btImport->isVisible());
            setNextFileName(r.file(QStringLiteral("clients.csv")));
            whenShown<TfrmImport>([&](TfrmImport& dialog) {
                shown = true;
                QVERIFY(dialog.form()->lbFile->text().contains(
                    QStringLiteral("UTF-8 (с меткой BOM), разделитель: запятая")));
                QCOMPARE(previewRows(dialog), (QStringList{QStringLiteral("2 будет импортирована"),
                                                           QStringLiteral("3 пропущена (повтор)")}));
                setNextAnswer(Answer::Ok);
                dialog.form()->btImport->click();
            });
            book.form()->btImport->click();
            QCOMPARE(book.form()->dbg->dataset()->recordCount(), 2);
        });
        r.ui().miClnt->trigger();
        QVERIFY(shown);
        QCOMPARE(DM->tbClnt.recordCount(), 2);
        QVERIFY(DM->tbClnt.locate(QStringLiteral("Nm"), QStringLiteral("Сидоров, С. С.")));

        whenShown<TfrmHdBk>([](TfrmHdBk& book) { QVERIFY(!book.form()->btImport->isVisible()); });
        r.ui().pcMain->setCurrentWidget(r.ui().tsAgr);
        r.ui().btClntFromHB->click();
    }

    // The tools page with its states and the agreements list, to .xlsx and CSV and back.
    void exportLists()
    {
        Running r;
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        setNextFileName(r.file(QStringLiteral("tools.xlsx")));
        r.ui().tbExportObj->trigger();
        const std::vector<docx::XlsxReader::Row> sheet =
            docx::XlsxReader::readFirstSheet(r.file(QStringLiteral("tools.xlsx")));
        QCOMPARE(int(sheet.size()), 3);
        QCOMPARE(sheet[0].cells,
                 (QStringList{QStringLiteral("Тип"), QStringLiteral("Производитель"),
                              QStringLiteral("Модель"), QStringLiteral("Сер.№"),
                              QStringLiteral("Тариф (руб./сут.)"), QStringLiteral("Залог"),
                              QStringLiteral("Рын. стоимость"), QStringLiteral("Состояние")}));
        QCOMPARE(sheet[1].cells.mid(0, 7),
                 (QStringList{QStringLiteral("Перфоратор"), QStringLiteral("Bosch"),
                              QStringLiteral("GBH 2-26"), QStringLiteral("SN-0001"), QStringLiteral("500"),
                              QStringLiteral("3000"), QStringLiteral("15000")}));
        QVERIFY2(sheet[1].cells.value(7).startsWith(QStringLiteral("выдан")),
                 qPrintable(sheet[1].cells.value(7)));
        QCOMPARE(sheet[2].cells.mid(3, 2), (QStringList{QStringLiteral("=cmd"), QStringLiteral("400")}));
        QCOMPARE(sheet[2].cells.at(7), QStringLiteral("свободен"));
        QVERIFY(frmMain->statusBar()->currentMessage().startsWith(QStringLiteral("Список выгружен: ")));

        setNextFileName(r.file(QStringLiteral("tools.csv")));
        r.ui().tbExportObj->trigger();
        QFile csv(r.file(QStringLiteral("tools.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const ImportTable tools = CsvReader::parse(csv.readAll(), csv.fileName());
        QCOMPARE(tools.headers.size(), 8);
        QCOMPARE(tools.rows[1].cells.mid(3, 2),
                 (QStringList{QStringLiteral("'=cmd"), QStringLiteral("400,00")}));

        setNextFileName(r.file(QStringLiteral("agreements.xlsx")));
        r.ui().tbExportRntAgr->trigger();
        const std::vector<docx::XlsxReader::Row> agreements =
            docx::XlsxReader::readFirstSheet(r.file(QStringLiteral("agreements.xlsx")));
        QCOMPARE(int(agreements.size()), 2);
        QCOMPARE(agreements[0].cells,
                 (QStringList{QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Клиент"),
                              QStringLiteral("Выдан"), QStringLiteral("Возврат"), QStringLiteral("Возвращен"),
                              QStringLiteral("К оплате")}));
        // 3 December 2019 10:30 as the spreadsheet's day number.
        QCOMPARE(agreements[1].cells.mid(0, 4),
                 (QStringList{QStringLiteral("43802.4375"), QStringLiteral("1"),
                              QStringLiteral("Иванов И.И."), QStringLiteral("43802.4375")}));
    }

    // "Этикетки" for three tools chosen with Ctrl+click: the PDF is opened, and its barcodes
    // read back the three serial numbers; a tool without one is named.
    void labelsOfChosenTools()
    {
        Running r;
        r.exec(QStringLiteral(
            "INSERT INTO RntObj (Tp, Brnd, Mdl, SN) VALUES (1, 1, 'GBH 3', 'X-77'), (1, 1, 'GBH 4', NULL)"));
        r.ui().btRefresh->trigger();
        r.ui().pcMain->setCurrentWidget(r.ui().tsObjLst);
        DBGrid* grid = r.ui().dbgObjLst;
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        Dataset& tools = DM->qrRntObj;
        QCOMPARE(tools.recordCount(), 4);
        const auto click = [grid](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                              grid->visualRect(grid->model()->index(row, 2)).center());
        };
        // GBH 2-26, GBH 2-28, GBH 3, GBH 4 in the grid's order (by model).
        click(0, Qt::NoModifier);
        click(2, Qt::ControlModifier);
        click(3, Qt::ControlModifier);
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 2, 3}));
        click(1, Qt::NoModifier);
        QCOMPARE(grid->selectedRows(), QList<int>{1});
        click(0, Qt::NoModifier);
        click(1, Qt::ControlModifier);
        click(2, Qt::ControlModifier);
        QCOMPARE(grid->selectedRows(), (QList<int>{0, 1, 2}));

        QString opened;
        RDM->setDocumentOpener([&opened](const QString& path) {
            opened = path;
            return true;
        });
        const QString pdf = r.file(QStringLiteral("labels.pdf"));
        setNextFileName(pdf);
        r.ui().tbLabelsObj->trigger();
        QCOMPARE(opened, pdf);
        QCOMPARE(scannedBarcodes(pdf, r.files.path()),
                 (QStringList{QStringLiteral("=cmd"), QStringLiteral("SN-0001"), QStringLiteral("X-77")}));

        click(3, Qt::NoModifier);
        clearShownMessages();
        setNextFileName(r.file(QStringLiteral("one.pdf")));
        r.ui().tbLabelsObj->trigger();
        QCOMPARE(lastMessages(1).at(0),
                 QStringLiteral("Этикетки без штрихкода:\n«Перфоратор Bosch GBH 4»: нет серийного номера"));
        RDM->setDocumentOpener(nullptr);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFiles test;
    return testsupport::runOnBothEngines(test, argc, argv);
}
#include "tst_files.moc"
