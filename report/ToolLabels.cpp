#include "report/ToolLabels.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <zint.h>

#include <memory>
#include <stdexcept>

namespace arenda {

namespace {

constexpr int Resolution = 1200; // dots per inch of the PDF's coordinates
constexpr double PaddingMm = 3.0;
constexpr double BarcodeHeightMm = 13.0;
constexpr double MaxModuleMm = 0.5; // the narrowest bar, at most

double dots(double mm)
{
    return mm * Resolution / 25.4;
}

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The serial number's barcode, or why there is none.
struct Barcode
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol;
    QString problem;
};

Barcode encode(const QString& serial)
{
    Barcode barcode;
    if (serial.isEmpty()) {
        barcode.problem = QStringLiteral("нет серийного номера");
        return barcode;
    }
    barcode.symbol.reset(ZBarcode_Create());
    zint_symbol* symbol = barcode.symbol.get();
    if (!symbol)
        throw std::runtime_error("Недостаточно памяти для штрихкода.");
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    // The white a scanner needs on both sides is part of the symbol's width.
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const QByteArray data = serial.toUtf8();
    const int error =
        ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()));
    if (error < ZINT_ERROR)
        ZBarcode_Buffer_Vector(symbol, 0);
    if (error >= ZINT_ERROR || !symbol->vector) {
        barcode.symbol.reset();
        barcode.problem =
            QStringLiteral("серийный номер «%1» нельзя записать штрихкодом Code 128 (в нём есть "
                           "буквы не латинского алфавита)")
                .arg(serial);
    }
    return barcode;
}

// Draws the bars in the rectangle, as wide as they may be up to the widest module, centred.
void drawBars(QPainter& painter, const zint_symbol& symbol, const QRectF& area)
{
    const zint_vector& vector = *symbol.vector;
    if (vector.width <= 0)
        return;
    // zint's vector counts the narrowest bar as one unit.
    const double scale = std::min(area.width() / vector.width, dots(MaxModuleMm));
    const double width = vector.width * scale;
    const double left = area.left() + (area.width() - width) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const zint_vector_rect* rect = vector.rectangles; rect; rect = rect->next)
        painter.drawRect(QRectF(left + rect->x * scale, area.top(), rect->width * scale, area.height()));
}

QString elided(const QFont& font, const QString& text, double width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace

QString ToolLabels::describe(const Label& label)
{
    QStringList parts;
    for (const QString& part : {label.type, label.brand, label.model})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char(' '));
}

ToolLabels::Result ToolLabels::writePdf(const std::vector<Label>& labels, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString()).toStdString());
    Result result;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(Resolution);
        pdf.setCreator(QStringLiteral("Аренда"));
        pdf.setTitle(QStringLiteral("Этикетки инструмента"));
        pdf.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter(&pdf);
        // The labels of a sheet of 297 mm stand half a millimetre below its top edge.
        const double top = dots((297.0 - Rows * HeightMm) / 2);
        QFont bold(QStringLiteral("DejaVu Sans"));
        bold.setPointSizeF(9);
        bold.setBold(true);
        QFont plain(QStringLiteral("DejaVu Sans"));
        plain.setPointSizeF(8);
        const int perPage = Columns * Rows;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const int onPage = int(i % perPage);
            if (i > 0 && onPage == 0)
                pdf.newPage();
            const Label& label = labels[i];
            const QRectF cell(dots((onPage % Columns) * WidthMm), top + dots((onPage / Columns) * HeightMm),
                              dots(WidthMm), dots(HeightMm));
            const QRectF inner =
                cell.adjusted(dots(PaddingMm), dots(PaddingMm), -dots(PaddingMm), -dots(PaddingMm));
            painter.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), dots(0.1), Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell.adjusted(dots(0.5), dots(0.5), -dots(0.5), -dots(0.5)));

            double y = inner.top();
            painter.setPen(Qt::black);
            painter.setFont(bold);
            const double boldHeight = QFontMetricsF(bold, &pdf).height();
            painter.drawText(QRectF(inner.left(), y, inner.width(), boldHeight),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             elided(QFont(bold, &pdf), label.type, inner.width()));
            y += boldHeight;
            painter.setFont(plain);
            const double plainHeight = QFontMetricsF(plain, &pdf).height();
            const QString brandModel =
                QStringList({label.brand, label.model}).join(QLatin1Char(' ')).trimmed();
            painter.drawText(QRectF(inner.left(), y, inner.width(), plainHeight),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             elided(QFont(plain, &pdf), brandModel, inner.width()));
            y += plainHeight + dots(1);

            const Barcode barcode = encode(label.serial);
            const QRectF bars(inner.left(), y, inner.width(),
                              std::min(dots(BarcodeHeightMm), inner.bottom() - y - plainHeight));
            if (barcode.symbol) {
                drawBars(painter, *barcode.symbol, bars);
                painter.setPen(Qt::black);
            } else {
                result.withoutBarcode << QStringLiteral("«%1»: %2").arg(describe(label), barcode.problem);
            }
            const QString serialText = label.serial.isEmpty() ? QStringLiteral("без серийного номера")
                                                              : QStringLiteral("Сер.№ ") + label.serial;
            painter.setFont(plain);
            painter.drawText(QRectF(inner.left(), bars.bottom(), inner.width(), plainHeight),
                             Qt::AlignHCenter | Qt::AlignVCenter,
                             elided(QFont(plain, &pdf), serialText, inner.width()));
        }
        result.pages = labels.empty() ? 0 : int((labels.size() + perPage - 1) / perPage);
        painter.end();
    }
    if (!file.commit())
        throw std::runtime_error(
            QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, file.errorString()).toStdString());
    return result;
}

} // namespace arenda
