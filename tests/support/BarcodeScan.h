#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// What a barcode scanner reads from a PDF's pages: the pages drawn at 300 dots per inch by
// pdftoppm (poppler-utils) into the folder, each decoded by zbarimg (zbar-tools) for Code 128;
// the texts of every barcode found, sorted. Ends the test program when either is missing.
QStringList scannedBarcodes(const QString& pdf, const QString& folder);

// The PDF's text, as pdftotext reads it.
QString pdfText(const QString& pdf);

} // namespace testsupport
