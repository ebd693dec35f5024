/*
 * Draws the strip beside a grid's rows, one flat cell per row with a mark for that row's state. No
 * state is kept here: each paint asks stateAt afresh, so a changed state shows only once its
 * section is repainted. Both size methods answer from Width and the default section size, without
 * looking at the model.
 */
#include "controls/GridIndicator.h"

#include <QPainter>
#include <QPainterPath>

namespace arenda {

GridIndicator::GridIndicator(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setHighlightSections(false);
    setMinimumWidth(Width);
    setMaximumWidth(Width);
}

QSize GridIndicator::sizeHint() const
{
    return QSize(Width, defaultSectionSize());
}

QSize GridIndicator::sectionSizeFromContents(int logicalIndex) const
{
    Q_UNUSED(logicalIndex);
    return QSize(Width, defaultSectionSize());
}

void GridIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // A section with no width or height has nothing to draw.
    if (!rect.isValid())
        return;
    // The pen and the antialiasing hint set below must not leak into the next section painted with
    // the same painter.
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const State state = stateAt(logicalIndex);
    if (state != State::None) {
        const QColor ink = palette().color(QPalette::ButtonText);
        // The floating-point centre is exact: a 12 by 20 cell at the origin gives (6, 10), where
        // QRect::center would give (5, 9).
        const QPointF c = QRectF(rect).center();
        painter->setRenderHint(QPainter::Antialiasing, true);
        switch (state) {
        case State::Browse: {
            QPainterPath triangle;
            triangle.moveTo(c.x() - 2.0, c.y() - 4.0);
            triangle.lineTo(c.x() + 2.5, c.y());
            triangle.lineTo(c.x() - 2.0, c.y() + 4.0);
            triangle.closeSubpath();
            painter->fillPath(triangle, ink);
            break;
        }
        case State::Edit: {
            painter->setPen(QPen(ink, 1.2));
            painter->drawLine(QPointF(c.x(), c.y() - 4.0), QPointF(c.x(), c.y() + 4.0));
            painter->drawLine(QPointF(c.x() - 2.0, c.y() - 4.5), QPointF(c.x() + 2.0, c.y() - 4.5));
            painter->drawLine(QPointF(c.x() - 2.0, c.y() + 4.5), QPointF(c.x() + 2.0, c.y() + 4.5));
            break;
        }
        case State::Insert: {
            painter->setPen(QPen(ink, 1.2));
            // Three strokes 60 degrees apart: 0.87 and 0.5 approximate the cosine and sine of 30
            // degrees, so every arm is about 3.5 long.
            const double r = 3.5;
            painter->drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
            painter->drawLine(QPointF(c.x() - r * 0.87, c.y() - r * 0.5),
                              QPointF(c.x() + r * 0.87, c.y() + r * 0.5));
            painter->drawLine(QPointF(c.x() - r * 0.87, c.y() + r * 0.5),
                              QPointF(c.x() + r * 0.87, c.y() - r * 0.5));
            break;
        }
        case State::None:
            break;
        }
    }
    painter->restore();
}

} // namespace arenda
