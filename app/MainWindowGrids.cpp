#include "app/MainWindowGrids.h"

#include "data/ToolAvailability.h"
#include "dataset/DateTimeText.h"
#include "dataset/ProgramLocale.h"

#include <QStyle>
#include <algorithm>

namespace arenda::MainWindowGrids {

namespace {

using O = DBGrid::Option;

// The width that holds the text in the font, with the cell's margins.
int widthFor(const DBGrid& grid, const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text) +
           2 * grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 10;
}

int fittedWidth(const DBGrid& grid, const Column& column)
{
    switch (column.fit) {
    case Fit::Width:
        break;
    case Fit::DateTime: {
        // An agreement due today is drawn bold.
        QFont bold = grid.font();
        bold.setBold(true);
        return std::max(
            column.width,
            widthFor(grid, bold,
                     formatDateTime(QDateTime(QDate(2026, 12, 28), QTime(20, 58, 58)), programLocale())));
    }
    case Fit::ToolState:
        return std::max(column.width, widthFor(grid, grid.font(),
                                               ToolAvailability::stateText(
                                                   {ToolAvailability::State::Overdue,
                                                    QDateTime(QDate(2026, 12, 28), QTime(20, 58))})));
    }
    return column.width;
}

} // namespace

const Grid& agreements()
{
    // The list inserts nothing itself: the new agreement it shows is the agreement page's, and
    // stays while the user works there however the focus leaves the list (the page rules drop
    // it when it is left untouched), so the list does not cancel it on exit.
    static const Grid grid{
        O::Titles | O::Indicator | O::ColumnResize | O::ColumnMove | O::ColLines | O::RowLines | O::Tabs |
            O::RowSelect | O::AlwaysShowSelection | O::ConfirmDelete | O::ThumbTracking,
        true,
        {
            {QStringLiteral("Dt"), QStringLiteral("Дата"), 115, false, Fit::DateTime},
            {QStringLiteral("N"), QStringLiteral("Номер"), 70},
            {QStringLiteral("luClnt"), QStringLiteral("Клиент"), 350},
            {QStringLiteral("IssDt"), QStringLiteral("Выдан"), 115, false, Fit::DateTime},
            {QStringLiteral("RtnDt"), QStringLiteral("Возврат"), 115, false, Fit::DateTime},
            {QStringLiteral("FactRtnDt"), QStringLiteral("Возвращен"), 115, false, Fit::DateTime},
            {QStringLiteral("clcToPay"), QStringLiteral("К оплате"), 90, true},
        }};
    return grid;
}

const Grid& positions()
{
    static const Grid grid{
        DBGrid::defaultOptions(),
        false,
        {
            {QStringLiteral("clcObjInf"), QStringLiteral("Инструмент"), 500, true},
            {QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)"), 110},
            {QStringLiteral("Pay"), QStringLiteral("Оплачено"), 70},
            {QStringLiteral("Prc"), QStringLiteral("Рын. стоимость"), 100},
            {QStringLiteral("RtnDt"), QStringLiteral("Возвращён"), 115, true, Fit::DateTime},
        }};
    return grid;
}

const Grid& payments()
{
    static const Grid grid{O::Titles | O::Indicator | O::ColumnResize | O::ColLines | O::RowLines | O::Tabs |
                               O::RowSelect | O::AlwaysShowSelection | O::ThumbTracking,
                           true,
                           {
                               {QStringLiteral("Dt"), QStringLiteral("Дата"), 115, true, Fit::DateTime},
                               {QStringLiteral("clcKind"), QStringLiteral("Вид"), 130, true},
                               {QStringLiteral("Amt"), QStringLiteral("Сумма"), 90, true},
                               {QStringLiteral("Note"), QStringLiteral("Примечание"), 250, true},
                               {QStringLiteral("Desk"), QStringLiteral("Касса"), 100, true},
                           }};
    return grid;
}

const Grid& tools()
{
    static const Grid grid{
        O::Editing | O::Titles | O::Indicator | O::ColumnResize | O::ColumnMove | O::ColLines | O::RowLines |
            O::Tabs | O::AlwaysShowSelection | O::ConfirmDelete | O::CancelOnExit | O::ThumbTracking |
            O::MultiSelect,
        false,
        {
            {QStringLiteral("luTp"), QStringLiteral("Тип"), 150},
            {QStringLiteral("luBrnd"), QStringLiteral("Производитель"), 150},
            {QStringLiteral("Mdl"), QStringLiteral("Модель"), 150},
            {QStringLiteral("SN"), QStringLiteral("Сер.№"), 150},
            {QStringLiteral("RntPrc"), QStringLiteral("Тариф (руб./сут.)"), 110},
            {QStringLiteral("Dpst"), QStringLiteral("Залог"), 70},
            {QStringLiteral("Prc"), QStringLiteral("Рын. стоимость"), 100},
            {QStringLiteral("clcState"), QStringLiteral("Состояние"), 140, true, Fit::ToolState},
        }};
    return grid;
}

void setUp(DBGrid& grid, const Grid& setup, DataSource* source)
{
    grid.setOptions(setup.options);
    if (setup.readOnly)
        grid.setReadOnly(true);
    grid.setDataSource(source);
    for (const Column& column : setup.columns) {
        const int index = grid.addColumn(column.field, column.title, fittedWidth(grid, column));
        if (column.readOnly)
            grid.setColumnReadOnly(index, true);
    }
}

} // namespace arenda::MainWindowGrids
