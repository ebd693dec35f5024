#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace arenda {

// Labels for tools, to stick on them: the type, the manufacturer and model, and the serial
// number under its Code 128 barcode (drawn with Debian's zint library), so that a barcode
// scanner reading the label types the serial number. The labels fill A4 sheets of 3 columns
// and 8 rows of 70 x 37 mm, left to right and top to bottom, in a PDF file.
class ToolLabels
{
public:
    static constexpr int Columns = 3;
    static constexpr int Rows = 8;
    static constexpr double WidthMm = 70.0;
    static constexpr double HeightMm = 37.0;

    struct Label
    {
        QString type;
        QString brand;
        QString model;
        QString serial;
    };

    struct Result
    {
        int pages = 0;
        // The tools whose label has no barcode, each with why ("нет серийного номера").
        QStringList withoutBarcode;
    };

    // Writes the labels to a PDF file beside path and puts it in place when complete. Raises
    // std::runtime_error with the user's text when the file cannot be written.
    static Result writePdf(const std::vector<Label>& labels, const QString& path);

    // The label's tool as the messages name it: type, manufacturer and model.
    static QString describe(const Label& label);
};

} // namespace arenda
