#pragma once

#include <QString>

namespace arenda {

// What a spreadsheet program makes of a text cell written to a file the program exports.
namespace SpreadsheetText {

// A text a spreadsheet would take for a formula and run: one that begins with "=", "@", a tab
// or a carriage return, or with "+" or "-" unless the whole text is a plain number (digits with
// an optional sign, group blanks and decimals) or a telephone number (digits, blanks,
// parentheses and dashes, perhaps after a "+").
bool readsAsFormula(const QString& text);

// The text as a text file writes it so that it is shown as the text it is and never run: with
// a leading apostrophe when it reads as a formula.
QString safeText(const QString& text);

} // namespace SpreadsheetText

} // namespace arenda
