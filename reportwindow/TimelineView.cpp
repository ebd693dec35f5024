#include "reportwindow/TimelineView.h"

#include "dataset/DateTimeText.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace arenda {

namespace {

QColor colourOf(Timeline::State state)
{
    switch (state) {
    case Timeline::State::Returned:
        return QColor(150, 170, 195);
    case Timeline::State::Out:
        return QColor(47, 109, 181);
    case Timeline::State::Overdue:
        return QColor(190, 45, 45);
    case Timeline::State::Booked:
        return QColor(70, 160, 80);
    }
    return Qt::gray;
}

// The x of a moment within [left, right) for the period.
double xOf(const QDateTime& moment, const ReportPeriod& period, double left, double right)
{
    const double total = double(period.start().secsTo(period.end()));
    const double at = double(period.start().secsTo(moment));
    return left + (right - left) * std::clamp(at / total, 0.0, 1.0);
}

QRectF barOf(const Timeline::Span& span, const ReportPeriod& period, double left, double right, double top)
{
    const double x1 = xOf(span.from, period, left, right);
    const double x2 = std::max(x1 + 2, xOf(span.to, period, left, right));
    return QRectF(x1, top + 3, x2 - x1, TimelineView::RowHeight - 6);
}

} // namespace

TimelineView::TimelineView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("tlTools"));
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(RowHeight);
}

void TimelineView::setTimeline(Timeline timeline)
{
    m_timeline = std::move(timeline);
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TimelineView::updateScrollBars()
{
    const int content = int(m_timeline.rows.size()) * RowHeight;
    const int visible = std::max(0, viewport()->height() - HeaderHeight);
    verticalScrollBar()->setRange(0, std::max(0, content - visible));
    verticalScrollBar()->setPageStep(visible);
}

void TimelineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TimelineView::paint(QPainter& painter, const QRect& area, const Timeline& timeline, int first, int count)
{
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);
    const ReportPeriod& period = timeline.period;
    const double left = area.left() + NameWidth;
    const double right = area.right() - 4;
    if (!period.isValid() || right <= left) {
        painter.restore();
        return;
    }
    const QFontMetrics metrics(painter.font());
    // The days: a line at every day, a date at every day there is room for, weekends shaded.
    const qint64 days = period.days();
    const double dayWidth = (right - left) / double(days);
    const int labelEvery = std::max<int>(
        1, int(std::ceil(double(metrics.horizontalAdvance(QStringLiteral("00.00")) + 6) / dayWidth)));
    const int rowsTop = area.top() + HeaderHeight;
    for (qint64 d = 0; d < days; ++d) {
        const QDate date = period.first.addDays(d);
        const double x = left + dayWidth * double(d);
        if (date.dayOfWeek() >= 6)
            painter.fillRect(QRectF(x, rowsTop, dayWidth, area.bottom() - rowsTop), QColor(246, 246, 240));
        painter.setPen(QColor(225, 225, 225));
        painter.drawLine(QPointF(x, rowsTop), QPointF(x, area.bottom()));
        if (d % labelEvery == 0) {
            painter.setPen(Qt::darkGray);
            painter.drawText(QRectF(x, area.top() + 2, dayWidth * labelEvery, HeaderHeight / 2 - 2),
                             Qt::AlignLeft | Qt::AlignVCenter, date.toString(QStringLiteral("dd.MM")));
        }
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left() + 4, area.top() + HeaderHeight / 2, NameWidth - 8, HeaderHeight / 2),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Инструментов: %1").arg(timeline.matching));
    painter.setPen(QColor(180, 180, 180));
    painter.drawLine(QPointF(area.left(), rowsTop), QPointF(area.right(), rowsTop));

    const int last = std::min<int>(int(timeline.rows.size()), first + count);
    for (int r = first; r < last; ++r) {
        const Timeline::Row& row = timeline.rows[size_t(r)];
        const int top = rowsTop + (r - first) * RowHeight;
        if (r % 2)
            painter.fillRect(QRect(area.left(), top, NameWidth, RowHeight), QColor(244, 247, 251));
        painter.setPen(Qt::black);
        painter.drawText(QRect(area.left() + 4, top, NameWidth - 8, RowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(row.name, Qt::ElideRight, NameWidth - 8));
        for (const Timeline::Span& span : row.spans) {
            const QRectF bar = barOf(span, period, left, right, top);
            const QColor colour = colourOf(span.state);
            painter.setPen(colour.darker(130));
            painter.setBrush(span.state == Timeline::State::Booked ? QBrush(colour, Qt::BDiagPattern)
                                                                   : QBrush(colour));
            if (span.state == Timeline::State::Booked)
                painter.fillRect(bar, colour.lighter(170));
            painter.drawRect(bar);
            if (bar.width() > 40) {
                painter.setPen(span.state == Timeline::State::Booked ? Qt::black : Qt::white);
                painter.drawText(bar.adjusted(3, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 metrics.elidedText(QStringLiteral("№ %1 %2").arg(span.number, span.client),
                                                    Qt::ElideRight, int(bar.width()) - 5));
            }
        }
    }
    // Now.
    if (timeline.now >= period.start() && timeline.now < period.end()) {
        const double x = xOf(timeline.now, period, left, right);
        painter.setPen(QPen(QColor(220, 0, 0), 2));
        painter.drawLine(QPointF(x, area.top() + HeaderHeight / 2), QPointF(x, area.bottom()));
    }
    painter.setPen(QColor(180, 180, 180));
    painter.drawLine(QPointF(left, area.top()), QPointF(left, area.bottom()));
    painter.restore();
}

void TimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int first = verticalScrollBar()->value() / RowHeight;
    const int count = (viewport()->height() - HeaderHeight) / RowHeight + 2;
    // Rows scroll by whole rows: the drawing starts at the first row in view.
    paint(painter, viewport()->rect(), m_timeline, first, count);
}

QRect TimelineView::spanRect(int row, int span) const
{
    const int first = verticalScrollBar()->value() / RowHeight;
    const int top = HeaderHeight + (row - first) * RowHeight;
    const QRect area = viewport()->rect();
    return barOf(m_timeline.rows[size_t(row)].spans[size_t(span)], m_timeline.period, area.left() + NameWidth,
                 area.right() - 4, top)
        .toAlignedRect();
}

qint64 TimelineView::agreementAt(const QPoint& point) const
{
    if (point.y() < HeaderHeight)
        return 0;
    const int first = verticalScrollBar()->value() / RowHeight;
    const int row = first + (point.y() - HeaderHeight) / RowHeight;
    if (row < 0 || row >= int(m_timeline.rows.size()))
        return 0;
    const auto& spans = m_timeline.rows[size_t(row)].spans;
    for (int s = 0; s < int(spans.size()); ++s)
        if (spanRect(row, s).adjusted(-1, -3, 1, 3).contains(point))
            return spans[size_t(s)].agreement;
    return 0;
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const qint64 agreement = agreementAt(event->position().toPoint()))
            emit agreementClicked(agreement);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

bool TimelineView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint point = help->pos();
        const int first = verticalScrollBar()->value() / RowHeight;
        const int row = first + (point.y() - HeaderHeight) / RowHeight;
        if (point.y() >= HeaderHeight && row >= 0 && row < int(m_timeline.rows.size())) {
            const auto& spans = m_timeline.rows[size_t(row)].spans;
            for (int s = 0; s < int(spans.size()); ++s) {
                if (!spanRect(row, s).adjusted(-1, -3, 1, 3).contains(point))
                    continue;
                const Timeline::Span& span = spans[size_t(s)];
                QToolTip::showText(help->globalPos(),
                                   QStringLiteral("Договор № %1, %2\n%3 – %4 (%5)")
                                       .arg(span.number, span.client, formatDateTime(span.from),
                                            formatDateTime(span.to), Timeline::stateTitle(span.state)),
                                   viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace arenda
