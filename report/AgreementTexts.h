#pragma once

#include "data/RentalRules.h"
#include "dataset/ProgramLocale.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

// How the values of an agreement are written into its document.
namespace arenda::AgreementTexts {

// Written for a date that is missing: null, or not after 30.12.1899 00:00:00 (day zero).
inline constexpr char MissingDate[] = " --- ";

// A money value (null as zero) with grouped thousands and two decimals: ",#0.00".
QString moneyText(const QVariant& value, const QLocale& locale = programLocale());
// Whether a date-time value counts as missing.
bool isMissingDate(const QVariant& value);
// The short date, the long time, or the date followed by the time unless it is midnight;
// MissingDate for a missing value.
QString dateText(const QVariant& value, const QLocale& locale = programLocale());
QString timeText(const QVariant& value, const QLocale& locale = programLocale());
QString dateTimeText(const QVariant& value, const QLocale& locale = programLocale());
// The planned rental days by the desk's rules (RentalRules::days from the hand-out to the planned
// return); MissingDate when either is missing or the return is not after the hand-out.
QString daysCountText(const RentalRules& rules, const QVariant& handedOut, const QVariant& returnDue);
// The grace time as the agreement states it: "1 ч", "30 мин", "1 ч 30 мин", "0 мин".
QString graceText(int minutes);
// The agreement's number; MissingDate when it has none.
QString numberText(const QString& number);
// The position's description: the non-empty among type, brand and model, then "(SN: sn)" when
// there is a serial number, joined by single blanks.
QString positionDescription(const QString& type, const QString& brand, const QString& model,
                            const QString& serialNumber);
// The longest file name documentFileName gives, in bytes of UTF-8: a file system takes 255, and
// " (2)", " (3)"… may follow when the name is taken.
inline constexpr qsizetype MaxDocumentFileNameBytes = 240;
// The file name of a saved agreement, "Договор № 15 от 03.12.2019.docx", with the characters
// that file names cannot hold replaced by "_"; a number too long for a file name is cut and
// ends in "…" (the document holds it whole).
QString documentFileName(const QString& number, const QVariant& date);

} // namespace arenda::AgreementTexts
