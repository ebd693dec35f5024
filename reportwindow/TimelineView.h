#pragma once

#include "analytics/Timeline.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>

class QPainter;

namespace arenda {

// The timeline of a type's tools: a row per tool, its agreements as bars over the period (back,
// out, overdue, booked, each in its colour), the days marked along the top and now as a red line.
// Only the rows in view are drawn, so that thousands of tools scroll smoothly. A click on a bar
// tells its agreement.
class TimelineView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;
    static constexpr int HeaderHeight = 34;
    static constexpr int NameWidth = 220;

    explicit TimelineView(QWidget* parent = nullptr);

    void setTimeline(Timeline timeline);
    const Timeline& timeline() const { return m_timeline; }

    // The agreement of the bar at a point of the viewport, or 0.
    qint64 agreementAt(const QPoint& point) const;
    // The rectangle of a span in the viewport's coordinates (for tests and tooltips).
    QRect spanRect(int row, int span) const;

    // Draws rows [first, first + count) into area: the names, the bars, the days along the top
    // and now; for the window and for printing.
    static void paint(QPainter& painter, const QRect& area, const Timeline& timeline, int first, int count);

signals:
    void agreementClicked(qint64 agreement);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void updateScrollBars();

    Timeline m_timeline;
};

} // namespace arenda
