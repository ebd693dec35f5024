#include "reportwindow/ReportPdf.h"

#include "analytics/ReportError.h"
#include "reportwindow/TimelineView.h"

#include <QChart>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

namespace arenda::reportpdf {

namespace {

constexpr int Dpi = 96;
constexpr int Margin = 36;
constexpr int RowHeight = 17;

[[noreturn]] void failWriting(const QString& fileName, const QString& reason)
{
    throw ReportError(QStringLiteral("Не удалось записать файл «") + fileName + QStringLiteral("»: ") +
                      reason);
}

// A PDF being written: pages, their foot, and the file put in place only when complete.
class Document
{
public:
    explicit Document(const QString& fileName) : m_fileName(fileName), m_file(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            failWriting(fileName, m_file.errorString());
        m_writer = std::make_unique<QPdfWriter>(&m_file);
        m_writer->setResolution(Dpi);
        m_writer->setPageSize(QPageSize(QPageSize::A4));
        m_writer->setPageOrientation(QPageLayout::Landscape);
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_writer->setCreator(QStringLiteral("Аренда"));
        m_painter = std::make_unique<QPainter>(m_writer.get());
        QFont font = m_painter->font();
        font.setPointSizeF(8);
        m_painter->setFont(font);
        m_pages = 1;
    }

    QPainter& painter() { return *m_painter; }
    QRect body() const
    {
        const QRect page(0, 0, m_writer->width(), m_writer->height());
        return page.adjusted(Margin, Margin, -Margin, -Margin - 14);
    }
    void newPage()
    {
        foot();
        m_writer->newPage();
        ++m_pages;
    }
    int finish()
    {
        foot();
        m_painter->end();
        m_writer.reset();
        if (!m_file.commit())
            failWriting(m_fileName, m_file.errorString());
        return m_pages;
    }

private:
    void foot()
    {
        const QRect page(0, 0, m_writer->width(), m_writer->height());
        m_painter->setPen(Qt::darkGray);
        m_painter->drawText(QRect(Margin, page.bottom() - Margin - 10, page.width() - 2 * Margin, 14),
                            Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Страница %1").arg(m_pages));
    }

    QString m_fileName;
    QSaveFile m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    int m_pages = 0;
};

// The title and the subtitle; the y below them.
int heading(Document& document, const QString& title, const QString& subtitle)
{
    QPainter& p = document.painter();
    const QRect body = document.body();
    QFont font = p.font();
    QFont big = font;
    big.setPointSizeF(14);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::black);
    p.drawText(QRect(body.left(), body.top(), body.width(), 24), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(font);
    p.setPen(Qt::darkGray);
    p.drawText(QRect(body.left(), body.top() + 24, body.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               subtitle);
    return body.top() + 46;
}

// The columns' widths: by their longest text; when they do not fit, the texts' columns give way
// and the numbers keep their width.
std::vector<int> columnWidths(const ReportTable& table, const QFontMetrics& metrics, int width)
{
    std::vector<double> wanted(size_t(table.columnCount()));
    double numbers = 0;
    double texts = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
        int w = metrics.horizontalAdvance(table.columns[size_t(c)].title);
        for (int r = 0; r < std::min(table.rowCount(), 500); ++r)
            w = std::max(w, metrics.horizontalAdvance(table.text(r, c)));
        wanted[size_t(c)] = std::min(w, width / 3) + 10;
        (table.columns[size_t(c)].kind == ReportTable::Kind::Text ? texts : numbers) += wanted[size_t(c)];
    }
    const double textScale = texts > 0 ? std::max(0.0, (width - numbers) / texts) : 1.0;
    const double total = numbers + texts * textScale;
    const double scale = width / std::max(total, 1.0);
    std::vector<int> widths;
    for (int c = 0; c < table.columnCount(); ++c) {
        const bool text = table.columns[size_t(c)].kind == ReportTable::Kind::Text;
        widths.push_back(int(wanted[size_t(c)] * (text ? textScale : 1.0) * scale));
    }
    return widths;
}

// The table from y on, page after page.
void printTable(Document& document, const ReportTable& table, int y)
{
    QPainter& p = document.painter();
    QRect body = document.body();
    const QFontMetrics metrics(p.font());
    const std::vector<int> widths = columnWidths(table, metrics, body.width());
    const auto header = [&](int top) {
        QFont bold = p.font();
        bold.setBold(true);
        const QFont plain = p.font();
        p.setFont(bold);
        p.fillRect(QRect(body.left(), top, body.width(), RowHeight + 4), QColor(230, 236, 244));
        p.setPen(Qt::black);
        int x = body.left();
        for (int c = 0; c < table.columnCount(); ++c) {
            p.drawText(QRect(x + 3, top, widths[size_t(c)] - 6, RowHeight + 4),
                       Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(bold).elidedText(table.columns[size_t(c)].title, Qt::ElideRight,
                                                     widths[size_t(c)] - 6));
            x += widths[size_t(c)];
        }
        p.setFont(plain);
        return top + RowHeight + 4;
    };
    if (y + 2 * RowHeight > body.bottom()) {
        document.newPage();
        y = body.top();
    }
    y = header(y);
    for (int r = 0; r < table.rowCount(); ++r) {
        if (y + RowHeight > body.bottom()) {
            document.newPage();
            body = document.body();
            y = header(body.top());
        }
        if (r % 2)
            p.fillRect(QRect(body.left(), y, body.width(), RowHeight), QColor(246, 248, 250));
        p.setPen(Qt::black);
        int x = body.left();
        for (int c = 0; c < table.columnCount(); ++c) {
            const bool text = table.columns[size_t(c)].kind == ReportTable::Kind::Text;
            p.drawText(QRect(x + 3, y, widths[size_t(c)] - 6, RowHeight),
                       Qt::AlignVCenter | (text ? Qt::AlignLeft : Qt::AlignRight),
                       metrics.elidedText(table.text(r, c), Qt::ElideRight, widths[size_t(c)] - 6));
            x += widths[size_t(c)];
        }
        y += RowHeight;
    }
    if (table.rowCount() == 0) {
        p.setPen(Qt::darkGray);
        p.drawText(QRect(body.left(), y, body.width(), RowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Нет данных за этот период."));
    }
}

} // namespace

int print(const QString& fileName, const QString& title, const QString& subtitle,
          const std::vector<ChartMaker>& charts, const ReportTable& table)
{
    Document document(fileName);
    int y = heading(document, title, subtitle);
    if (!charts.empty()) {
        const QRect body = document.body();
        const int height = body.height() * 55 / 100;
        const int width = body.width() / int(charts.size());
        for (size_t i = 0; i < charts.size(); ++i) {
            QGraphicsScene scene;
            QChart* chart = charts[i]();
            scene.addItem(chart); // the scene deletes it
            chart->resize(QSizeF(width - 8, height));
            scene.setSceneRect(QRectF(QPointF(0, 0), chart->size()));
            scene.render(&document.painter(), QRectF(body.left() + width * int(i), y, width - 8, height),
                         scene.sceneRect());
        }
        y += height + 12;
    }
    printTable(document, table, y);
    return document.finish();
}

int print(const QString& fileName, const QString& title, const QString& subtitle, const Timeline& timeline,
          const ReportTable& table)
{
    Document document(fileName);
    int y = heading(document, title, subtitle);
    // The timeline, page after page, then its table on pages of its own.
    int first = 0;
    const int rows = int(timeline.rows.size());
    do {
        const QRect body = document.body();
        const int count =
            std::max(1, (body.bottom() - y - TimelineView::HeaderHeight) / TimelineView::RowHeight);
        const int shown = std::min(count, rows - first);
        TimelineView::paint(document.painter(),
                            QRect(body.left(), y, body.width(),
                                  TimelineView::HeaderHeight + shown * TimelineView::RowHeight + 1),
                            timeline, first, shown);
        first += count;
        if (first < rows) {
            document.newPage();
            y = document.body().top();
        }
    } while (first < rows);
    document.newPage();
    printTable(document, table, document.body().top());
    return document.finish();
}

} // namespace arenda::reportpdf
