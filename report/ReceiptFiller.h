#pragma once

#include "data/AgreementReturn.h"
#include "report/docx/Document.h"

#include <QDateTime>
#include <QString>

namespace arenda {

// Fills the return receipt template (ret.dotx) for a return, without any window: the agreement
// and the client, one row per tool returned with its days, rent and late fee, the other
// charges, the payments taken, the deposit kept and given back, and what is still owed.
class ReceiptFiller
{
public:
    // The return as it was written, and its figures.
    ReceiptFiller(const AgreementReturn& ret, const AgreementReturn::Totals& totals);

    // A new document from the template with the return written in. Raises a DocxError when the
    // template cannot be read. A template whose first two tables are not the receipt's (seven
    // and four columns, two rows each) keeps them as they are; the placeholders are replaced.
    docx::Document fill(const QString& templatePath) const;

    // The file name of the saved receipt: "Квитанция № 15 от 06.12.2019 18-30.docx".
    static QString fileName(const QString& number, const QDateTime& moment);
    // The rules as the receipt states them: "сутки по 24 ч от выдачи, льготное время 1 ч,
    // не менее 1 сут.; сутки просрочки: тариф × 1,00 + 0,00 руб."
    static QString rulesText(const RentalRules& rules);

private:
    void fillTables(docx::Document& document) const;

    const AgreementReturn& m_return;
    AgreementReturn::Totals m_totals;
};

} // namespace arenda
