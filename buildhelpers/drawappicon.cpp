// drawappicon SIZE FILE.png: draws the program's icon (a rental agreement with a wrench across
// it) at SIZE × SIZE pixels. The drawing is made for 256 units and scaled; the small sizes leave
// out the finer lines.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cstdio>
#include <cstdlib>

namespace {

const QColor Ink(0x2B, 0x2B, 0x2B);
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor PaperShade(0xE4, 0xE8, 0xEC);
const QColor Line(0x9A, 0xA3, 0xAD);
const QColor Signature(0x3D, 0x82, 0xDC);
const QColor SteelLight(0xE3, 0xE7, 0xEB);
const QColor SteelMid(0xB4, 0xBD, 0xC6);
const QColor SteelDark(0x6F, 0x7C, 0x89);

// The open end of a wrench: a head around `centre` with a jaw opening towards `direction`
// (degrees), in a wrench lying along the x axis.
QPainterPath jawHead(QPointF centre, double radius, double jaw, double direction)
{
    QPainterPath head;
    head.addEllipse(centre, radius, radius);
    QPainterPath opening;
    opening.addRect(QRectF(0, -jaw / 2, radius * 1.6, jaw));
    opening.addEllipse(QPointF(0, 0), jaw / 2, jaw / 2);
    const QTransform place = QTransform().translate(centre.x(), centre.y()).rotate(direction);
    return head.subtracted(place.map(opening));
}

// `weight` thickens the wrench for the small sizes, where a thin one would be a line.
QPainterPath wrench(double weight)
{
    QPainterPath handle;
    const double h = 30 * weight;
    handle.addRoundedRect(QRectF(-78, -h / 2, 156, h), h / 2, h / 2);
    QPainterPath shape = handle.united(jawHead(QPointF(92, 0), 36 * weight, 30 * weight, 0));
    shape = shape.united(jawHead(QPointF(-92, 0), 32 * weight, 26 * weight, 180 + 35));
    // Across the sheet, from the lower left to the upper right; a thick one a little shorter, so
    // that its heads stay inside the picture.
    const double length = weight > 1.25 ? 0.82 : weight > 1.0 ? 0.92 : 1.0;
    return QTransform().translate(128, 140).rotate(-45).scale(length, 1).map(shape).simplified();
}

void draw(QPainter& p, int size)
{
    const bool small = size <= 16;
    const bool medium = size <= 32;
    // One pixel for the outlines, three at the largest size.
    const double pixel = 256.0 / size;
    const double pen = size >= 128 ? pixel * 3.0 : pixel;
    p.scale(size / 256.0, size / 256.0);
    p.setRenderHint(QPainter::Antialiasing);

    // The sheet with its folded corner.
    const double left = 40, top = 10, right = 196, bottom = 246, fold = 40;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom);
    sheet.lineTo(left, bottom);
    sheet.closeSubpath();
    QLinearGradient paper(left, top, right, bottom);
    paper.setColorAt(0, Paper);
    paper.setColorAt(1, PaperShade);
    p.setPen(QPen(Ink, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(paper);
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    p.setBrush(PaperShade);
    p.drawPath(corner);

    // The lines of the agreement's text.
    p.setPen(QPen(Line, small ? pixel * 1.5 : medium ? pixel * 1.5 : 12, Qt::SolidLine, Qt::FlatCap));
    const int lines = small ? 3 : medium ? 5 : 7;
    const double step = (small ? 150.0 : 168.0) / lines;
    for (int i = 0; i < lines; ++i) {
        const double y = top + 42 + i * step;
        const double end = i == 0 ? right - fold - 14 : (i % 3 == 2 ? right - 60 : right - 24);
        p.drawLine(QPointF(left + 22, y), QPointF(end, y));
    }

    // The signature at the foot of the sheet.
    if (!small) {
        p.setPen(QPen(Signature, medium ? 12 : 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath signature;
        signature.moveTo(118, 222);
        signature.cubicTo(128, 196, 138, 244, 150, 214);
        signature.cubicTo(158, 196, 166, 236, 180, 216);
        p.drawPath(signature);
    }

    // The wrench.
    const QPainterPath tool = wrench(small ? 1.5 : medium ? 1.25 : 1.0);
    const QRectF bounds = tool.boundingRect();
    QLinearGradient steel(bounds.topLeft(), bounds.bottomRight());
    steel.setColorAt(0, SteelLight);
    steel.setColorAt(0.45, SteelMid);
    steel.setColorAt(1, SteelDark);
    p.setPen(QPen(Ink, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(steel);
    p.drawPath(tool);
    if (!small) {
        // The shine along the handle.
        p.setPen(QPen(QColor(255, 255, 255, 170), medium ? 10 : 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QTransform().translate(128, 140).rotate(-45).map(QLineF(-66, -5, 66, -5)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: drawappicon SIZE FILE.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "drawappicon: size must be 16 to 1024\n");
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        draw(painter, size);
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "drawappicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
