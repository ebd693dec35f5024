#include "refbook/CommandIcons.h"

#include <QPainter>
#include <QPixmap>

namespace arenda::CommandIcons {

namespace {

QPixmap blank()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A sheet with an arrow on its right: leaving it, or coming into it.
QIcon sheetWithArrow(bool leaving)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 9, 13));
    p.setPen(
        QPen(leaving ? QColor(0x20, 0x60, 0xc0) : QColor(0x2e, 0x8b, 0x2e), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 8), QPointF(14, 8));
    const qreal tip = leaving ? 14 : 6;
    const qreal back = leaving ? 11 : 9;
    p.drawLine(QPointF(back, 5), QPointF(tip, 8));
    p.drawLine(QPointF(back, 11), QPointF(tip, 8));
    return QIcon(pixmap);
}

} // namespace

QIcon exportIcon()
{
    return sheetWithArrow(true);
}

QIcon importIcon()
{
    return sheetWithArrow(false);
}

QIcon labelsIcon()
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    int x = 2;
    for (const int width : {1, 2, 1, 1, 2, 1, 2, 1})
        p.drawRect(QRect(x, 4, width, 8)), x += width + 1;
    return QIcon(pixmap);
}

} // namespace arenda::CommandIcons
