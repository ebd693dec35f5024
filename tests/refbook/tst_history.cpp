#include "base/Settings.h"
#include "data/TDM.h"
#include "dataset/DateTimeText.h"
#include "refbook/TfrmHistory.h"
#include "tests/support/DataModule.h"
#include "tests/support/DeskFile.h"
#include "ui_TfrmHistory.h"

#include <QApplication>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm) VALUES ('Иванов И. И.');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор');
INSERT INTO RntObj (Tp, Mdl, RntPrc) VALUES (1, 'HR2470', 5000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, Dpst) VALUES ('2019-12-03 10:00:00', '15', 1, '2019-12-03 10:00:00', 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay) VALUES (1, 1, 5000000, 0);
)");

QStringList rowTexts(const TfrmHistory& window, int row)
{
    QStringList cells;
    const QTableWidget* table = window.form()->tblHistory;
    for (int column = 1; column < table->columnCount(); ++column)
        cells << table->item(row, column)->text();
    return cells;
}

} // namespace

// The history window of the program's data module, on a real window under the offscreen platform.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void agreementShowsWhoChangedItsRate()
    {
        const DeskFile desk(Rows);
        settings().Desk = QStringLiteral("Стойка 2");
        settings().User = QStringLiteral("maria");
        const std::unique_ptr<TDM> dm = openDataModule(desk);
        // The rate of the agreement's position, changed at this desk; the date by another program.
        Dataset& positions = dm->qrAgrObj;
        positions.edit();
        positions.fieldByName(QStringLiteral("RntPrc"))->setAsString(QStringLiteral("650"));
        positions.post();
        desk.exec(QStringLiteral(R"(UPDATE "RntAgr" SET "RtnDt" = '2019-12-05 10:00:00')"));

        const std::unique_ptr<TfrmHistory> window = TfrmHistory::forAgreement(nullptr, dm->qrRntAgrLst);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("История изменений: Договор № 15"));
        const int rows = window->form()->tblHistory->rowCount();
        QVERIFY(rows >= 2);
        QCOMPARE(rowTexts(*window, rows - 2),
                 (QStringList{"Стойка 2 (maria)", "Позиция договора «Перфоратор HR2470»", "изменение",
                              "Тариф (руб./сут.)", "500,00", "650,00"}));
        QCOMPARE(rowTexts(*window, rows - 1),
                 (QStringList{"другая программа", "Договор № 15", "изменение", "Возврат по договору", "",
                              "05.12.2019 10:00:00"}));
        QVERIFY(
            window->form()->tblHistory->item(rows - 1, 0)->text().startsWith(formatDate(currentDateTime())));

        // The tool's history has its own changes only.
        dm->qrRntObj.edit();
        dm->qrRntObj.fieldByName(QStringLiteral("Mdl"))->setValue(QStringLiteral("HR2470FT"));
        dm->qrRntObj.post();
        const std::unique_ptr<TfrmHistory> tool = TfrmHistory::forRow(nullptr, dm->qrRntObj);
        QVERIFY(tool);
        const int toolRows = tool->form()->tblHistory->rowCount();
        QCOMPARE(rowTexts(*tool, toolRows - 1),
                 (QStringList{"Стойка 2 (maria)", "Инструмент «Перфоратор HR2470FT»", "изменение", "Модель",
                              "HR2470", "HR2470FT"}));
        for (int row = 0; row < toolRows; ++row)
            QCOMPARE(tool->form()->tblHistory->item(row, 2)->text(),
                     QStringLiteral("Инструмент «Перфоратор HR2470FT»"));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHistory test;
    return testsupport::runOnBothEngines(test, argc, argv);
}
#include "tst_history.moc"
