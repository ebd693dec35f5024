#pragma once

#include "analytics/ReportTable.h"

#include <QString>
#include <functional>
#include <vector>

class QChart;

namespace arenda {

struct Timeline;

// A report printed to PDF with Qt's PDF writer, on A4 in landscape: the title and the period,
// the report's charts side by side (or its timeline), then its table, its titles repeated on
// every page, and the page's number at its foot. Returns the number of pages; a file that cannot
// be written raises a ReportError naming it.
namespace reportpdf {

// Each call makes a new chart; the printer owns and deletes it.
using ChartMaker = std::function<QChart*()>;

int print(const QString& fileName, const QString& title, const QString& subtitle,
          const std::vector<ChartMaker>& charts, const ReportTable& table);
int print(const QString& fileName, const QString& title, const QString& subtitle, const Timeline& timeline,
          const ReportTable& table);

} // namespace reportpdf

} // namespace arenda
