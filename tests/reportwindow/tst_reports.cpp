#include "analytics/ReportRunner.h"
#include "base/Dialogs.h"
#include "controls/Waitfrm.h"
#include "report/docx/Package.h"
#include "reportwindow/ReportTableModel.h"
#include "reportwindow/TfrmReports.h"
#include "reportwindow/TimelineView.h"
#include "tests/analytics/ReportDesk.h"
#include "tests/support/DeskFile.h"
#include "ui_TfrmReports.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace arenda;
using namespace testsupport;

namespace {

int rowsOf(QTableView* grid)
{
    return grid->model()->rowCount();
}

QString cell(QTableView* grid, int row, int column)
{
    return grid->model()->index(row, column).data().toString();
}

// The pages of a PDF file.
int pdfPages(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

// Late agreements enough for three pages of the printed list.
QString manyLate()
{
    QString sql;
    for (int i = 0; i < 70; ++i) {
        sql +=
            QStringLiteral(
                "INSERT INTO RntObj (Tp, Mdl, SN, RntPrc, Prc) VALUES (2, 'DY', 'L%1', 25000000, "
                "800000000);\n"
                "INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst) VALUES ('2026-03-01 10:00:00', 'П%1', "
                "1, "
                "'2026-03-01 10:00:00', '2026-03-02 10:00:00', 0);\n"
                "INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay) VALUES ((SELECT max(RntAgrID) FROM RntAgr), "
                "(SELECT max(RntObjID) FROM RntObj), 25000000, 800000000, 0);\n")
                .arg(i);
    }
    return sql;
}

} // namespace

// The window «Отчёты» under the offscreen platform, on the small desk of ReportDesk.h.
class TestReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<DeskFile> m_desk;
    std::unique_ptr<DatabaseConnection> m_db;
    std::unique_ptr<TfrmReports> m_window;
    QTemporaryDir m_dir;

    // The window on March 2026 at the desk's moment, its first page computed.
    TfrmReports& shown(const QString& extraRows = QString())
    {
        m_desk = std::make_unique<DeskFile>(reportdesk::Rows + extraRows);
        m_db = m_desk->connect();
        m_window = std::make_unique<TfrmReports>(*m_db);
        m_window->setMoment(reportdesk::now());
        m_window->setPeriod(ReportPeriod::Preset::Month, {QDate(2026, 3, 1), QDate(2026, 3, 31)});
        m_window->show();
        m_window->waitForReports();
        return *m_window;
    }
    // A report that runs until it is stopped, started on the window's runner and waited for
    // until its statement runs.
    static void runEndless(TfrmReports& window)
    {
        auto inStatement = std::make_shared<std::atomic<bool>>(false);
        window.runner().run(
            [inStatement](SqlConnection& c) {
                *inStatement = true;
                c.scalar(reportdesk::Endless);
            },
            [] {});
        QTRY_VERIFY_WITH_TIMEOUT(inStatement->load(), 10000);
    }
    void showPage(TfrmReports::Page page)
    {
        m_window->form()->pcReports->setCurrentIndex(page);
        m_window->waitForReports();
    }

private slots:
    void initTestCase() { createWaitWindow(); }
    void cleanup()
    {
        m_window.reset();
        m_db.reset();
        m_desk.reset();
        clearShownMessages();
    }

    void opensOnThisMonth();
    void periodPresets();
    void incomeAsStackedBars();
    void everyPageShowsItsFigures();
    void timelineBarOpensItsAgreement();
    void exportsToXlsx();
    void printsToPdf();
    void cancelFromTheWaitWindow();
};

void TestReports::opensOnThisMonth()
{
    DeskFile desk(reportdesk::Rows);
    const auto db = desk.connect();
    TfrmReports window(*db);
    window.show();
    window.waitForReports();
    const QDate today = QDate::currentDate();
    QCOMPARE(window.form()->cbPeriod->currentIndex(), int(ReportPeriod::Preset::Month));
    QCOMPARE(window.period(), ReportPeriod::of(ReportPeriod::Preset::Month, today));
    QCOMPARE(window.form()->pcReports->currentIndex(), int(TfrmReports::IncomePage));
    QCOMPARE(window.cbUnit()->currentText(), QStringLiteral("дням"));
    QCOMPARE(rowsOf(window.grid(TfrmReports::IncomePage)), today.daysInMonth());
    QVERIFY(window.form()->deFrom->isReadOnly());
}

void TestReports::periodPresets()
{
    TfrmReports& window = shown();
    window.form()->cbPeriod->setCurrentIndex(int(ReportPeriod::Preset::Quarter));
    QCOMPARE(window.period(), (ReportPeriod{QDate(2026, 1, 1), QDate(2026, 3, 31)}));
    QCOMPARE(window.cbUnit()->currentText(), QStringLiteral("неделям"));
    window.form()->btPrev->click();
    QCOMPARE(window.period(), (ReportPeriod{QDate(2025, 10, 1), QDate(2025, 12, 31)}));
    window.form()->cbPeriod->setCurrentIndex(int(ReportPeriod::Preset::Year));
    QCOMPARE(window.period(), (ReportPeriod{QDate(2025, 1, 1), QDate(2025, 12, 31)}));
    QCOMPARE(window.cbUnit()->currentText(), QStringLiteral("месяцам"));
    window.form()->btNext->click();
    QCOMPARE(window.period(), (ReportPeriod{QDate(2026, 1, 1), QDate(2026, 12, 31)}));
    // Any dates: the edits are open, and a first day past the last moves the last day too.
    window.form()->cbPeriod->setCurrentIndex(int(ReportPeriod::Preset::Custom));
    QVERIFY(!window.form()->deFrom->isReadOnly());
    window.form()->deTo->setDate(QDate(2026, 3, 31));
    window.form()->deFrom->setDate(QDate(2026, 4, 10));
    QCOMPARE(window.period(), (ReportPeriod{QDate(2026, 4, 10), QDate(2026, 4, 10)}));
    window.waitForReports();
    QCOMPARE(rowsOf(window.grid(TfrmReports::IncomePage)), 1);
}

void TestReports::incomeAsStackedBars()
{
    TfrmReports& window = shown();
    window.cbUnit()->setCurrentIndex(2); // by month
    window.waitForReports();
    QChart* chart = window.chart(TfrmReports::IncomePage)->chart();
    QVERIFY(chart);
    QCOMPARE(chart->series().size(), 2); // the kinds, and the year before
    auto* bars = qobject_cast<QStackedBarSeries*>(chart->series().first());
    QVERIFY(bars);
    QCOMPARE(bars->count(), 4);
    QCOMPARE(bars->barSets().at(0)->label(), QStringLiteral("Аренда"));
    QCOMPARE(bars->barSets().at(0)->at(0), 8750.0);
    QCOMPARE(bars->barSets().at(3)->at(0), 400.0);
    QCOMPARE(chart->series().at(1)->name(), QStringLiteral("Год назад"));
    QTableView* grid = window.grid(TfrmReports::IncomePage);
    QCOMPARE(rowsOf(grid), 1);
    QCOMPARE(cell(grid, 0, 5), QStringLiteral("12\u00A0350,00"));
    QVERIFY2(window.findChild<QLabel*>(QStringLiteral("lbIncome"))
                 ->text()
                 .startsWith(QStringLiteral("Итого: 12\u00A0350,00")),
             qPrintable(window.findChild<QLabel*>(QStringLiteral("lbIncome"))->text()));
}

void TestReports::everyPageShowsItsFigures()
{
    TfrmReports& window = shown();
    showPage(TfrmReports::ToolsPage);
    QCOMPARE(rowsOf(window.grid(TfrmReports::ToolsPage, 0)), 2); // by type
    QCOMPARE(rowsOf(window.grid(TfrmReports::ToolsPage, 1)), 6); // every tool
    QCOMPARE(rowsOf(window.grid(TfrmReports::ToolsPage, 2)), 1); // idle over 90 days
    QVERIFY(window.chart(TfrmReports::ToolsPage, 0)->chart());
    QVERIFY(window.chart(TfrmReports::ToolsPage, 1)->chart());
    window.sbIdleDays()->setValue(8);
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(window.grid(TfrmReports::ToolsPage, 2)), 3, 5000);

    showPage(TfrmReports::LatePage);
    QTableView* late = window.grid(TfrmReports::LatePage);
    QCOMPARE(rowsOf(late), 3);
    QCOMPARE(cell(late, 0, 2), QStringLiteral("Петров П.П."));
    QCOMPARE(cell(late, 0, 3), QStringLiteral("+7 222"));
    QCOMPARE(cell(late, 2, 0), QStringLiteral("1–3 дн."));

    showPage(TfrmReports::ClientsPage);
    QTableView* clients = window.grid(TfrmReports::ClientsPage);
    QCOMPARE(rowsOf(clients), 3);
    QCOMPARE(cell(clients, 0, 0), QStringLiteral("Иванов И.И."));
    QCOMPARE(cell(clients, 0, 3), QStringLiteral("33\u00A0500,00"));

    showPage(TfrmReports::TimelinePage);
    QCOMPARE(window.cbType()->currentText(), QStringLiteral("Генератор")); // the first type by name
    QCOMPARE(window.timelineView()->timeline().rows.size(), size_t(3));
    window.cbType()->setCurrentIndex(window.cbType()->findText(QStringLiteral("Перфоратор")));
    window.waitForReports();
    QCOMPARE(window.timelineView()->timeline().rows.size(), size_t(3));
    QCOMPARE(rowsOf(window.grid(TfrmReports::TimelinePage)), 4);
    // The search among every type.
    window.cbType()->setCurrentIndex(0);
    window.edSearch()->setText(QStringLiteral("g3"));
    QTRY_COMPARE_WITH_TIMEOUT(window.timelineView()->timeline().rows.size(), size_t(1), 5000);
}

// "When is a drill free next week?": the booking is a bar on its tool's row; a click opens it.
void TestReports::timelineBarOpensItsAgreement()
{
    TfrmReports& window = shown();
    qint64 opened = 0;
    window.openAgreement = [&opened](qint64 key) { opened = key; };
    window.resize(1100, 800);
    showPage(TfrmReports::TimelinePage);
    window.cbType()->setCurrentIndex(window.cbType()->findText(QStringLiteral("Перфоратор")));
    window.waitForReports();
    TimelineView* view = window.timelineView();
    const Timeline::Span& booking = view->timeline().rows[0].spans[1];
    QCOMPARE(booking.state, Timeline::State::Booked);
    const QRect bar = view->spanRect(0, 1);
    QVERIFY2(bar.width() > 10 && view->viewport()->rect().contains(bar.center()),
             qPrintable(QString::number(bar.width())));
    QCOMPARE(view->agreementAt(bar.center()), qint64(3));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, bar.center());
    QCOMPARE(opened, qint64(3));
    // Beside the bars nothing opens.
    opened = 0;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(TimelineView::NameWidth / 2, bar.center().y()));
    QCOMPARE(opened, qint64(0));
}

void TestReports::exportsToXlsx()
{
    TfrmReports& window = shown();
    showPage(TfrmReports::LatePage);
    const QString file = m_dir.filePath(QStringLiteral("late.xlsx"));
    setNextFileName(file);
    window.form()->btXlsx->click();
    const docx::Package package = docx::Package::read(file);
    QVERIFY(package.contains(QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(package.contains(QStringLiteral("xl/worksheets/sheet2.xml"))); // the buckets
    const QString sheet = QString::fromUtf8(package.part(QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY(sheet.contains(QStringLiteral("+7 222")));
    QVERIFY(window.form()->lbStatus->text().contains(file));
    // CSV: the shown table of the tools' page.
    showPage(TfrmReports::ToolsPage);
    window.findChild<QTabWidget*>(QStringLiteral("pcTools"))->setCurrentIndex(2);
    const QString csv = m_dir.filePath(QStringLiteral("idle.csv"));
    setNextFileName(csv);
    window.form()->btCsv->click();
    QFile in(csv);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll().contains("DY G2;не выдавался;"));
    // A cancelled dialog writes nothing.
    setNextFileName(QString());
    window.form()->btXlsx->click();
    QVERIFY(shownMessages().isEmpty());
}

// Printed with the chart: the heading, the chart and 14 rows on the first page, then 40 rows a
// page; the timeline on pages of its own before its table.
void TestReports::printsToPdf()
{
    TfrmReports& window = shown(manyLate());
    showPage(TfrmReports::LatePage);
    QCOMPARE(rowsOf(window.grid(TfrmReports::LatePage)), 73);
    const QString late = m_dir.filePath(QStringLiteral("late.pdf"));
    setNextFileName(late);
    window.form()->btPdf->click();
    QVERIFY2(shownMessages().isEmpty(), qPrintable(shownMessages().value(0).text));
    QCOMPARE(pdfPages(late), 3);
    QVERIFY2(window.form()->lbStatus->text().endsWith(QStringLiteral("(страниц: 3)")),
             qPrintable(window.form()->lbStatus->text()));

    showPage(TfrmReports::ClientsPage);
    const QString clients = m_dir.filePath(QStringLiteral("clients.pdf"));
    setNextFileName(clients);
    window.form()->btPdf->click();
    QCOMPARE(pdfPages(clients), 1);

    showPage(TfrmReports::TimelinePage);
    const QString timeline = m_dir.filePath(QStringLiteral("timeline.pdf"));
    setNextFileName(timeline);
    window.form()->btPdf->click();
    // The 73 generators' rows: 31 under the heading, 33 on the next page, 9 on the third; then
    // their 73 spans' table, 40 rows a page.
    QCOMPARE(pdfPages(timeline), 5);
    // A folder that is not there is named in an error box.
    setNextFileName(m_dir.filePath(QStringLiteral("no/such/folder.pdf")));
    window.form()->btPdf->click();
    QCOMPARE(shownMessages().size(), 1);
    QVERIFY(shownMessages().first().text.startsWith(QStringLiteral("Не удалось записать файл «")));
}

void TestReports::cancelFromTheWaitWindow()
{
    TfrmReports& window = shown();
    runEndless(window);
    QVERIFY(window.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(frmWait->isVisible(), 5000);
    QVERIFY(frmWait->btCancel()->isVisible());
    QCOMPARE(window.form()->lbStatus->text(), QStringLiteral("Отчёт считается…"));
    // The window goes on painting meanwhile.
    window.repaint();
    QTest::mouseClick(frmWait->btCancel(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isBusy() && !frmWait->isVisible(), 10000);
    QCOMPARE(window.form()->lbStatus->text(), QStringLiteral("Отчёт отменён."));
    QVERIFY(!frmWait->btCancel()->isVisible());
    // The next report runs as before.
    showPage(TfrmReports::LatePage);
    QCOMPARE(rowsOf(window.grid(TfrmReports::LatePage)), 3);
    // A page asked for while another report runs cancels that one and is computed after it.
    runEndless(window);
    showPage(TfrmReports::ClientsPage);
    QCOMPARE(rowsOf(window.grid(TfrmReports::ClientsPage)), 3);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestReports test;
    return testsupport::runOnBothEngines(test, argc, argv);
}

#include "tst_reports.moc"
