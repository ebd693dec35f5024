#include "reportwindow/TfrmReports.h"

#include "analytics/ClientsReport.h"
#include "analytics/IncomeReport.h"
#include "analytics/LateReport.h"
#include "analytics/ReportError.h"
#include "analytics/ReportExport.h"
#include "analytics/ReportRunner.h"
#include "analytics/Timeline.h"
#include "analytics/ToolsReport.h"
#include "base/Dialogs.h"
#include "controls/Waitfrm.h"
#include "dataset/DateTimeText.h"
#include "reportwindow/ReportCharts.h"
#include "reportwindow/ReportPdf.h"
#include "reportwindow/ReportTableModel.h"
#include "reportwindow/TimelineView.h"
#include "ui_TfrmReports.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace arenda {

namespace {

QTableView* newGrid(const QString& name, ReportTableModel* model)
{
    auto* grid = new QTableView();
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    return grid;
}

QChartView* newChartView(const QString& name)
{
    auto* view = new QChartView();
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(240);
    return view;
}

// A page: its options row (may be empty), then the chart part above the table part.
QSplitter* layOutPage(QWidget* page, QLayout* options, QWidget* charts, QWidget* tables)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    if (options)
        layout->addLayout(options);
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(charts);
    splitter->addWidget(tables);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);
    return splitter;
}

QString fileFilter(const QString& what, const QString& suffix)
{
    return QStringLiteral("%1 (*.%2)").arg(what, suffix);
}

} // namespace

TfrmReports::TfrmReports(SqlConnection& database, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TfrmReports>()), m_database(database),
      m_runner(std::make_unique<ReportRunner>(database))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_stale.fill(true);
    ui->cbPeriod->addItems({QStringLiteral("Месяц"), QStringLiteral("Квартал"), QStringLiteral("Год"),
                            QStringLiteral("Произвольный период")});
    setUpPages();
    setPeriod(ReportPeriod::Preset::Month,
              ReportPeriod::of(ReportPeriod::Preset::Month, QDate::currentDate()));

    connect(ui->cbPeriod, &QComboBox::currentIndexChanged, this, [this] { periodPresetChanged(); });
    connect(ui->deFrom, &QDateEdit::dateChanged, this, [this] { periodDatesChanged(); });
    connect(ui->deTo, &QDateEdit::dateChanged, this, [this] { periodDatesChanged(); });
    connect(ui->btPrev, &QToolButton::clicked, this, [this] { movePeriod(-1); });
    connect(ui->btNext, &QToolButton::clicked, this, [this] { movePeriod(1); });
    connect(ui->pcReports, &QTabWidget::currentChanged, this, [this] { pageShown(); });
    connect(ui->btCsv, &QPushButton::clicked, this, [this] { runHandler([this] { btCsvClick(); }); });
    connect(ui->btXlsx, &QPushButton::clicked, this, [this] { runHandler([this] { btXlsxClick(); }); });
    connect(ui->btPdf, &QPushButton::clicked, this, [this] { runHandler([this] { btPdfClick(); }); });
    connect(m_runner.get(), &ReportRunner::started, this, [this] { started(); });
    connect(m_runner.get(), &ReportRunner::ended, this,
            [this](bool cancelled, const QString& message) { ended(cancelled, message); });
}

TfrmReports::~TfrmReports()
{
    m_runner.reset();
}

void TfrmReports::setUpPages()
{
    const auto addTable = [this](Page page, const QString& name) {
        auto* model = new ReportTableModel(this);
        QTableView* grid = newGrid(name, model);
        m_models[page].push_back(model);
        m_grids[page].push_back(grid);
        return grid;
    };
    const auto addChart = [this](Page page, const QString& name) {
        QChartView* view = newChartView(name);
        m_charts[page].push_back(view);
        return view;
    };

    // Income: by day, week or month.
    {
        auto* options = new QHBoxLayout();
        options->addWidget(new QLabel(QStringLiteral("По:")));
        m_cbUnit = new QComboBox();
        m_cbUnit->setObjectName(QStringLiteral("cbUnit"));
        m_cbUnit->addItems({QStringLiteral("дням"), QStringLiteral("неделям"), QStringLiteral("месяцам")});
        options->addWidget(m_cbUnit);
        m_lbIncome = new QLabel();
        m_lbIncome->setObjectName(QStringLiteral("lbIncome"));
        options->addWidget(m_lbIncome, 1);
        layOutPage(ui->tsIncome, options, addChart(IncomePage, QStringLiteral("chIncome")),
                   addTable(IncomePage, QStringLiteral("grdIncome")));
        connect(m_cbUnit, &QComboBox::currentIndexChanged, this, [this] { optionsChanged(IncomePage); });
    }
    // Tools at work: the top and the bottom side by side; by type, every tool, the idle ones.
    {
        auto* options = new QHBoxLayout();
        options->addWidget(new QLabel(QStringLiteral("Простаивают больше")));
        m_sbIdleDays = new QSpinBox();
        m_sbIdleDays->setObjectName(QStringLiteral("sbIdleDays"));
        m_sbIdleDays->setRange(0, 3660);
        m_sbIdleDays->setValue(ToolsReport::DefaultIdleDays);
        options->addWidget(m_sbIdleDays);
        options->addWidget(new QLabel(QStringLiteral("дней")));
        options->addStretch(1);
        auto* charts = new QWidget();
        auto* row = new QHBoxLayout(charts);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(addChart(ToolsPage, QStringLiteral("chToolsTop")));
        row->addWidget(addChart(ToolsPage, QStringLiteral("chToolsBottom")));
        m_pcTools = new QTabWidget();
        m_pcTools->setObjectName(QStringLiteral("pcTools"));
        m_pcTools->addTab(addTable(ToolsPage, QStringLiteral("grdToolTypes")), QStringLiteral("По типам"));
        m_pcTools->addTab(addTable(ToolsPage, QStringLiteral("grdTools")), QStringLiteral("По инструментам"));
        m_pcTools->addTab(addTable(ToolsPage, QStringLiteral("grdIdle")), QStringLiteral("Простаивают"));
        layOutPage(ui->tsTools, options, charts, m_pcTools);
        // Typing a number waits for a pause.
        auto* pause = new QTimer(this);
        pause->setSingleShot(true);
        pause->setInterval(600);
        connect(m_sbIdleDays, &QSpinBox::valueChanged, pause, qOverload<>(&QTimer::start));
        connect(pause, &QTimer::timeout, this, [this] { optionsChanged(ToolsPage); });
    }
    // What is late: as of now, whatever the period.
    {
        auto* options = new QHBoxLayout();
        m_lbLate = new QLabel();
        m_lbLate->setObjectName(QStringLiteral("lbLate"));
        options->addWidget(m_lbLate, 1);
        layOutPage(ui->tsLate, options, addChart(LatePage, QStringLiteral("chLate")),
                   addTable(LatePage, QStringLiteral("grdLate")));
    }
    // Clients.
    layOutPage(ui->tsClients, nullptr, addChart(ClientsPage, QStringLiteral("chClients")),
               addTable(ClientsPage, QStringLiteral("grdClients")));
    // The timeline of a type, or of the tools matching a search.
    {
        auto* options = new QHBoxLayout();
        options->addWidget(new QLabel(QStringLiteral("Тип:")));
        m_cbType = new QComboBox();
        m_cbType->setObjectName(QStringLiteral("cbType"));
        m_cbType->setMinimumWidth(220);
        options->addWidget(m_cbType);
        options->addWidget(new QLabel(QStringLiteral("Поиск:")));
        m_edSearch = new QLineEdit();
        m_edSearch->setObjectName(QStringLiteral("edSearch"));
        m_edSearch->setPlaceholderText(QStringLiteral("модель, производитель, серийный номер"));
        m_edSearch->setClearButtonEnabled(true);
        options->addWidget(m_edSearch, 1);
        m_timeline = new TimelineView();
        layOutPage(ui->tsTimeline, options, m_timeline,
                   addTable(TimelinePage, QStringLiteral("grdTimeline")));
        connect(m_cbType, &QComboBox::currentIndexChanged, this, [this] {
            if (m_typesLoaded)
                optionsChanged(TimelinePage);
        });
        auto* pause = new QTimer(this);
        pause->setSingleShot(true);
        pause->setInterval(500);
        connect(m_edSearch, &QLineEdit::textChanged, pause, qOverload<>(&QTimer::start));
        connect(pause, &QTimer::timeout, this, [this] { optionsChanged(TimelinePage); });
        connect(m_timeline, &TimelineView::agreementClicked, this, [this](qint64 agreement) {
            if (openAgreement)
                openAgreement(agreement);
        });
    }
}

QDateTime TfrmReports::moment() const
{
    return m_moment.isValid() ? m_moment : currentDateTime();
}

ReportPeriod TfrmReports::period() const
{
    return {ui->deFrom->date(), ui->deTo->date()};
}

void TfrmReports::setPeriod(ReportPeriod::Preset preset, const ReportPeriod& period)
{
    m_settingPeriod = true;
    ui->cbPeriod->setCurrentIndex(int(preset));
    ui->deFrom->setDate(period.first);
    ui->deTo->setDate(period.last);
    const bool custom = preset == ReportPeriod::Preset::Custom;
    ui->btPrev->setEnabled(true);
    ui->btNext->setEnabled(true);
    ui->deFrom->setReadOnly(!custom);
    ui->deTo->setReadOnly(!custom);
    // A period up to a month by days, up to a quarter by weeks, longer by months.
    const qint64 days = period.days();
    m_cbUnit->blockSignals(true);
    m_cbUnit->setCurrentIndex(days <= 31 ? 0 : (days <= 92 ? 1 : 2));
    m_cbUnit->blockSignals(false);
    m_settingPeriod = false;
    m_stale.fill(true);
    if (isVisible())
        pageShown();
}

void TfrmReports::periodPresetChanged()
{
    if (m_settingPeriod)
        return;
    const auto preset = ReportPeriod::Preset(ui->cbPeriod->currentIndex());
    const ReportPeriod now = period();
    // The month, quarter or year of today when the period holds it, else of its first day.
    const QDate today = moment().date();
    const QDate anchor = today >= now.first && today <= now.last ? today : now.first;
    setPeriod(preset, preset == ReportPeriod::Preset::Custom ? now : ReportPeriod::of(preset, anchor));
}

void TfrmReports::periodDatesChanged()
{
    if (m_settingPeriod)
        return;
    ReportPeriod chosen = period();
    if (!chosen.isValid()) {
        // The last day follows a first day moved past it, and the other way round.
        chosen = sender() == ui->deFrom ? ReportPeriod{chosen.first, chosen.first}
                                        : ReportPeriod{chosen.last, chosen.last};
    }
    setPeriod(ReportPeriod::Preset::Custom, chosen);
}

void TfrmReports::movePeriod(int steps)
{
    const auto preset = ReportPeriod::Preset(ui->cbPeriod->currentIndex());
    setPeriod(preset, period().moved(preset, steps));
}

void TfrmReports::optionsChanged(Page page)
{
    m_stale[page] = true;
    if (isVisible() && ui->pcReports->currentIndex() == page)
        compute(page);
}

void TfrmReports::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pageShown();
}

void TfrmReports::closeEvent(QCloseEvent* event)
{
    m_runner->cancel();
    QWidget::closeEvent(event);
}

void TfrmReports::pageShown()
{
    const auto page = Page(ui->pcReports->currentIndex());
    if (page == TimelinePage)
        loadTypes();
    if (m_stale[page])
        compute(page);
}

void TfrmReports::refresh()
{
    m_stale.fill(true);
    m_typesLoaded = false;
    pageShown();
}

bool TfrmReports::isBusy() const
{
    return m_runner->isRunning();
}

void TfrmReports::waitForReports()
{
    m_runner->waitForIdle();
}

void TfrmReports::loadTypes()
{
    if (m_typesLoaded)
        return;
    // A small table, read on the window's own connection.
    // The type chosen before stays; the first time, the first type.
    const bool first = m_cbType->count() == 0;
    const qint64 chosen = m_cbType->currentData().toLongLong();
    std::vector<Timeline::Type> types;
    try {
        types = Timeline::types(m_database);
    } catch (const std::exception&) {
        return;
    }
    m_cbType->blockSignals(true);
    m_cbType->clear();
    m_cbType->addItem(QStringLiteral("(все типы)"), qint64(0));
    for (const Timeline::Type& type : types)
        m_cbType->addItem(type.name, type.key);
    const int found = m_cbType->findData(chosen);
    m_cbType->setCurrentIndex(first || found < 0 ? (types.empty() ? 0 : 1) : found);
    m_cbType->blockSignals(false);
    m_typesLoaded = true;
}

void TfrmReports::compute(Page page)
{
    m_stale[page] = false;
    const ReportPeriod chosen = period();
    const QDateTime at = moment();
    switch (page) {
    case IncomePage: {
        const auto unit = IncomeReport::Unit(m_cbUnit->currentIndex());
        auto result = std::make_shared<IncomeReport>();
        auto tables = std::make_shared<std::vector<ReportTable>>();
        m_runner->run(
            [=](SqlConnection& c) {
                *result = IncomeReport::compute(c, chosen, unit);
                tables->push_back(result->table());
            },
            [this, result, tables] { showIncome(*result, std::move(*tables)); });
        break;
    }
    case ToolsPage: {
        const int idleDays = m_sbIdleDays->value();
        auto result = std::make_shared<ToolsReport>();
        auto tables = std::make_shared<std::vector<ReportTable>>();
        m_runner->run(
            [=](SqlConnection& c) {
                *result = ToolsReport::compute(c, chosen, at, idleDays);
                *tables = {result->typeTable(), result->table(), result->idleTable()};
            },
            [this, result, tables] { showTools(*result, std::move(*tables)); });
        break;
    }
    case LatePage: {
        auto result = std::make_shared<LateReport>();
        auto tables = std::make_shared<std::vector<ReportTable>>();
        m_runner->run(
            [=](SqlConnection& c) {
                *result = LateReport::compute(c, at);
                *tables = {result->table(), result->bucketTable()};
            },
            [this, result, tables] { showLate(*result, std::move(*tables)); });
        break;
    }
    case ClientsPage: {
        auto result = std::make_shared<ClientsReport>();
        auto tables = std::make_shared<std::vector<ReportTable>>();
        m_runner->run(
            [=](SqlConnection& c) {
                *result = ClientsReport::compute(c, chosen, at);
                tables->push_back(result->table());
            },
            [this, result, tables] { showClients(*result, std::move(*tables)); });
        break;
    }
    case TimelinePage: {
        const qint64 type = m_cbType->currentData().toLongLong();
        const QString search = m_edSearch->text();
        auto result = std::make_shared<Timeline>();
        auto tables = std::make_shared<std::vector<ReportTable>>();
        m_runner->run(
            [=](SqlConnection& c) {
                *result = Timeline::compute(c, chosen, at, type, search);
                tables->push_back(result->table());
            },
            [this, result, tables] { showTimeline(std::move(*result), std::move(*tables)); });
        break;
    }
    case PageCount:
        break;
    }
}

void TfrmReports::started()
{
    ui->lbStatus->setText(QStringLiteral("Отчёт считается…"));
    ShowWait(QStringLiteral("Отчёт считается..."));
    ReportRunner* runner = m_runner.get();
    SetWaitCancel([runner] { runner->cancel(); });
}

void TfrmReports::ended(bool cancelled, const QString& message)
{
    if (m_runner->isRunning())
        return; // the next one runs already
    HideWait(false);
    if (cancelled) {
        ui->lbStatus->setText(QStringLiteral("Отчёт отменён."));
        // Shown again, it is computed again.
        m_stale[ui->pcReports->currentIndex()] = true;
        return;
    }
    if (!message.isEmpty()) {
        ui->lbStatus->setText(QString());
        m_stale[ui->pcReports->currentIndex()] = true;
        showMessage(MessageType::Error, QStringLiteral("Не удалось составить отчёт: ") + message);
        return;
    }
    ui->lbStatus->setText(QStringLiteral("Отчёт на %1").arg(formatDateTime(moment())));
}

void TfrmReports::fillGrid(Page page, size_t index, const ReportTable& table)
{
    m_models[page][index]->setTable(table);
    // Sized by the first thousand rows at most (the header's precision).
    m_grids[page][index]->resizeColumnsToContents();
}

void TfrmReports::setChart(QChartView* view, QChart* chart)
{
    QChart* old = view->chart();
    view->setChart(chart);
    // The view gave up the old chart; it is the window's to delete.
    if (old && old != chart)
        delete old;
}

void TfrmReports::showIncome(const IncomeReport& report, std::vector<ReportTable> tables)
{
    m_income = std::make_shared<IncomeReport>(report);
    setChart(m_charts[IncomePage][0], reportcharts::income(report));
    fillGrid(IncomePage, 0, tables[0]);
    QString text = QStringLiteral("Итого: %1 руб.").arg(report.total.format());
    for (int k = 0; k < IncomeReport::KindCount; ++k)
        text +=
            QStringLiteral(" · %1: %2").arg(IncomeReport::kindTitle(k), report.totals[size_t(k)].format());
    if (report.hasYearBefore)
        text += QStringLiteral(" · год назад: %1").arg(report.totalYearBefore.format());
    m_lbIncome->setText(text);
    m_tables[IncomePage] = std::move(tables);
}

void TfrmReports::showTools(const ToolsReport& report, std::vector<ReportTable> tables)
{
    m_tools = std::make_shared<ToolsReport>(report);
    setChart(m_charts[ToolsPage][0], reportcharts::tools(report, true));
    setChart(m_charts[ToolsPage][1], reportcharts::tools(report, false));
    for (size_t i = 0; i < tables.size(); ++i)
        fillGrid(ToolsPage, i, tables[i]);
    m_pcTools->setTabText(
        2, QStringLiteral("Простаивают больше %1 дн. (%2)").arg(report.idleDays).arg(report.idle.size()));
    m_tables[ToolsPage] = std::move(tables);
}

void TfrmReports::showLate(const LateReport& report, std::vector<ReportTable> tables)
{
    m_late = std::make_shared<LateReport>(report);
    setChart(m_charts[LatePage][0], reportcharts::late(report));
    fillGrid(LatePage, 0, tables[0]);
    Money owed;
    Money value;
    for (const LateReport::Bucket& bucket : report.buckets) {
        owed = owed.plus(bucket.owed, QStringLiteral("Долг"));
        value = value.plus(bucket.value, QStringLiteral("Рын. стоимость"));
    }
    m_lbLate->setText(
        QStringLiteral("Просрочено договоров: %1 · долг: %2 руб. · рын. стоимость инструментов: %3 руб.")
            .arg(report.agreements.size())
            .arg(owed.format(), value.format()));
    m_tables[LatePage] = std::move(tables);
}

void TfrmReports::showClients(const ClientsReport& report, std::vector<ReportTable> tables)
{
    m_clients = std::make_shared<ClientsReport>(report);
    setChart(m_charts[ClientsPage][0], reportcharts::clients(report));
    fillGrid(ClientsPage, 0, tables[0]);
    m_tables[ClientsPage] = std::move(tables);
}

void TfrmReports::showTimeline(Timeline timeline, std::vector<ReportTable> tables)
{
    m_timeline->setTimeline(std::move(timeline));
    fillGrid(TimelinePage, 0, tables[0]);
    m_tables[TimelinePage] = std::move(tables);
}

QChartView* TfrmReports::chart(Page page, int index) const
{
    return index < int(m_charts[page].size()) ? m_charts[page][size_t(index)] : nullptr;
}

QTableView* TfrmReports::grid(Page page, int index) const
{
    return index < int(m_grids[page].size()) ? m_grids[page][size_t(index)] : nullptr;
}

std::vector<ReportTable> TfrmReports::shownTables() const
{
    const auto page = Page(ui->pcReports->currentIndex());
    std::vector<ReportTable> tables = m_tables[page];
    // The tools' shown table first.
    if (page == ToolsPage && !tables.empty()) {
        const auto shown = size_t(m_pcTools->currentIndex());
        if (shown < tables.size())
            std::rotate(tables.begin(), tables.begin() + qsizetype(shown),
                        tables.begin() + qsizetype(shown) + 1);
    }
    return tables;
}

QString TfrmReports::pageTitle(Page page) const
{
    return ui->pcReports->tabText(page);
}

QString TfrmReports::pageSubtitle(Page page) const
{
    if (page == LatePage)
        return QStringLiteral("На %1").arg(formatDateTime(m_late ? m_late->now : moment()));
    return QStringLiteral("За период %1").arg(period().text());
}

void TfrmReports::btCsvClick()
{
    const std::vector<ReportTable> tables = shownTables();
    if (tables.empty())
        return;
    const QString file = askSaveFileName(QStringLiteral("Сохранить отчёт в CSV"),
                                         fileFilter(QStringLiteral("Файлы CSV"), QStringLiteral("csv")),
                                         QStringLiteral("csv"));
    if (file.isEmpty())
        return;
    try {
        reportexport::writeCsv(tables.front(), file);
    } catch (const ReportError& error) {
        showMessage(MessageType::Error, error.message());
        return;
    }
    ui->lbStatus->setText(QStringLiteral("Отчёт сохранён: %1").arg(file));
}

void TfrmReports::btXlsxClick()
{
    const std::vector<ReportTable> tables = shownTables();
    if (tables.empty())
        return;
    const QString file = askSaveFileName(QStringLiteral("Сохранить отчёт в Excel"),
                                         fileFilter(QStringLiteral("Книги Excel"), QStringLiteral("xlsx")),
                                         QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    try {
        reportexport::writeXlsx(tables, file);
    } catch (const ReportError& error) {
        showMessage(MessageType::Error, error.message());
        return;
    }
    ui->lbStatus->setText(QStringLiteral("Отчёт сохранён: %1").arg(file));
}

void TfrmReports::btPdfClick()
{
    const auto page = Page(ui->pcReports->currentIndex());
    const std::vector<ReportTable> tables = shownTables();
    if (tables.empty())
        return;
    const QString file = askSaveFileName(QStringLiteral("Напечатать отчёт в PDF"),
                                         fileFilter(QStringLiteral("Документы PDF"), QStringLiteral("pdf")),
                                         QStringLiteral("pdf"));
    if (file.isEmpty())
        return;
    std::vector<reportpdf::ChartMaker> charts;
    switch (page) {
    case IncomePage:
        if (m_income)
            charts.push_back([report = m_income] { return reportcharts::income(*report); });
        break;
    case ToolsPage:
        if (m_tools) {
            charts.push_back([report = m_tools] { return reportcharts::tools(*report, true); });
            charts.push_back([report = m_tools] { return reportcharts::tools(*report, false); });
        }
        break;
    case LatePage:
        if (m_late)
            charts.push_back([report = m_late] { return reportcharts::late(*report); });
        break;
    case ClientsPage:
        if (m_clients)
            charts.push_back([report = m_clients] { return reportcharts::clients(*report); });
        break;
    case TimelinePage:
    case PageCount:
        break;
    }
    int pages = 0;
    try {
        const QString title = page == ToolsPage ? tables.front().title : pageTitle(page);
        if (page == TimelinePage)
            pages = reportpdf::print(file, title, pageSubtitle(page), m_timeline->timeline(), tables.front());
        else
            pages = reportpdf::print(file, title, pageSubtitle(page), charts, tables.front());
    } catch (const ReportError& error) {
        showMessage(MessageType::Error, error.message());
        return;
    }
    ui->lbStatus->setText(QStringLiteral("Отчёт напечатан в %1 (страниц: %2)").arg(file).arg(pages));
}

} // namespace arenda
