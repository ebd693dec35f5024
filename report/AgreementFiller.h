#pragma once

#include "data/RentalRules.h"
#include "dataset/Dataset.h"
#include "report/docx/Document.h"

#include <QString>
#include <QVariant>

namespace arenda {

class SqlConnection;

// Fills the agreement template for one agreement, without any window: the client's
// particulars, the dates and money, and the first table with one row per position. Used by
// the program's print command and by arenda-db.
class AgreementFiller
{
public:
    explicit AgreementFiller(SqlConnection& connection);
    ~AgreementFiller();
    AgreementFiller(const AgreementFiller&) = delete;
    AgreementFiller& operator=(const AgreementFiller&) = delete;

    // Reads the agreement with its client and its positions. Raises NoDataError when either is
    // missing (a null key, no such agreement, no client, no positions) and leaves the queries
    // closed; a DatabaseError when the database cannot be read.
    void read(const QVariant& agreementId);
    // The agreement's number and date as read.
    QString number() const { return m_number; }
    QVariant date() const { return m_date; }

    // A new document from the template with the agreement written in; the queries are closed
    // afterwards. Raises a DocxError when the template cannot be read or filled.
    docx::Document fill(const QString& templatePath);

    // Closes both queries.
    void close();

    // The two queries, opened by read().
    Dataset qrRpt1_1;
    Dataset qrRpt1_2;

private:
    void fillTable(docx::Document& document, Money& tariff);

    QString m_number;
    QVariant m_date;
    RentalRules m_rules;
};

} // namespace arenda
