#pragma once

#include "analytics/ReportPeriod.h"
#include "analytics/ReportTable.h"

#include <QDateTime>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace Ui {
class TfrmReports;
}

namespace arenda {

class ReportRunner;
class ReportTableModel;
class SqlConnection;
class TimelineView;
struct ClientsReport;
struct IncomeReport;
struct LateReport;
struct Timeline;
struct ToolsReport;

// The window «Отчёты»: a period (this month at first; a month, a quarter, a year or any dates)
// and five reports, each a chart above its table: income, tools at work, what is late, clients
// and a type's timeline. A report is computed when its page is shown after the period or its
// options changed, on a reading connection of its own off the window's thread; the wait window
// offers "Отменить" meanwhile, and the window goes on painting. The shown report is saved as CSV
// or as an .xlsx workbook, or printed to PDF with its chart.
class TfrmReports : public QWidget
{
    Q_OBJECT
public:
    enum Page
    {
        IncomePage,
        ToolsPage,
        LatePage,
        ClientsPage,
        TimelinePage,
        PageCount
    };

    // database: the program's connection, from which the reports' own is opened.
    explicit TfrmReports(SqlConnection& database, QWidget* parent = nullptr);
    ~TfrmReports() override;

    Ui::TfrmReports* form() const { return ui.get(); }

    // Called with an agreement's key when its bar on the timeline is clicked.
    std::function<void(qint64)> openAgreement;

    // The moment the reports are told for; invalid (the default): the current time at each run.
    void setMoment(const QDateTime& moment) { m_moment = moment; }

    ReportPeriod period() const;
    void setPeriod(ReportPeriod::Preset preset, const ReportPeriod& period);
    // Computes the shown page again (also after another desk's changes).
    void refresh();
    // Whether a report is being computed; waits until none is (for tests).
    bool isBusy() const;
    void waitForReports();
    ReportRunner& runner() { return *m_runner; }

    // The shown page's tables as they are exported: the first is what CSV takes.
    std::vector<ReportTable> shownTables() const;
    // The commands of the buttons.
    void btCsvClick();
    void btXlsxClick();
    void btPdfClick();

    // The pages' parts, for the tests.
    QChartView* chart(Page page, int index = 0) const;
    QTableView* grid(Page page, int index = 0) const;
    QComboBox* cbUnit() const { return m_cbUnit; }
    QSpinBox* sbIdleDays() const { return m_sbIdleDays; }
    QComboBox* cbType() const { return m_cbType; }
    QLineEdit* edSearch() const { return m_edSearch; }
    TimelineView* timelineView() const { return m_timeline; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpPages();
    void periodPresetChanged();
    void periodDatesChanged();
    void movePeriod(int steps);
    void optionsChanged(Page page);
    void pageShown();
    void compute(Page page);
    void started();
    void ended(bool cancelled, const QString& message);
    void loadTypes();
    QDateTime moment() const;
    QString pageTitle(Page page) const;
    QString pageSubtitle(Page page) const;

    void showIncome(const IncomeReport& report, std::vector<ReportTable> tables);
    void showTools(const ToolsReport& report, std::vector<ReportTable> tables);
    void showLate(const LateReport& report, std::vector<ReportTable> tables);
    void showClients(const ClientsReport& report, std::vector<ReportTable> tables);
    void showTimeline(Timeline timeline, std::vector<ReportTable> tables);
    void setChart(QChartView* view, QChart* chart);
    void fillGrid(Page page, size_t index, const ReportTable& table);

    std::unique_ptr<Ui::TfrmReports> ui;
    SqlConnection& m_database;
    std::unique_ptr<ReportRunner> m_runner;
    QDateTime m_moment;
    bool m_settingPeriod = false;
    bool m_typesLoaded = false;
    std::array<bool, PageCount> m_stale{};
    std::array<std::vector<ReportTable>, PageCount> m_tables;
    std::array<std::vector<QChartView*>, PageCount> m_charts;
    std::array<std::vector<QTableView*>, PageCount> m_grids;
    std::array<std::vector<ReportTableModel*>, PageCount> m_models;
    // What printing draws again: the reports last shown.
    std::shared_ptr<IncomeReport> m_income;
    std::shared_ptr<ToolsReport> m_tools;
    std::shared_ptr<LateReport> m_late;
    std::shared_ptr<ClientsReport> m_clients;

    QComboBox* m_cbUnit = nullptr;
    QLabel* m_lbIncome = nullptr;
    QSpinBox* m_sbIdleDays = nullptr;
    QTabWidget* m_pcTools = nullptr;
    QLabel* m_lbLate = nullptr;
    QComboBox* m_cbType = nullptr;
    QLineEdit* m_edSearch = nullptr;
    TimelineView* m_timeline = nullptr;
};

} // namespace arenda
