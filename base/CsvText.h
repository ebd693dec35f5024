#pragma once

#include <QString>

namespace arenda {

// The text files the program exports for spreadsheet programs: UTF-8 with a byte order mark,
// fields separated by ";", lines ended by CR LF.
namespace csv {

// The field as written: quoted (its quotes doubled) when it holds a separator, a quote or a line
// break.
QString field(const QString& text);

// A text cell that a spreadsheet would run as a formula (beginning with "=", "@", a tab, a
// carriage return, or "+" or "-" unless it is a plain number or a telephone number) gets a
// leading apostrophe, so that it is shown as the text it is and never run.
QString spreadsheetText(const QString& text);

// The byte order mark that starts the file.
inline constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";

} // namespace csv

} // namespace arenda
