#include "report/AgreementFiller.h"

#include "data/Settlement.h"
#include "data/TDM.h"
#include "dataset/SqlConnection.h"
#include "report/AgreementTexts.h"
#include "report/NoDataError.h"

#include <QList>
#include <utility>

namespace arenda {

using namespace AgreementTexts;

namespace {

// The agreement with its client; no row when the agreement has no client.
const QString HeaderSql = QStringLiteral(
    "SELECT Clnt.Nm, Clnt.Psprt, Clnt.Tel, Clnt.Adr, RntAgr.Dt, RntAgr.N, RntAgr.IssDt, RntAgr.RtnDt, "
    "RntAgr.FactRtnDt, RntAgr.Dpst\n"
    "FROM Clnt INNER JOIN RntAgr ON Clnt.ClntID = RntAgr.Clnt\n"
    "WHERE RntAgr.RntAgrID = :pRntAgrID");

// The positions of an agreement that has a client, with their tools; a tool without type or
// manufacturer is still listed.
const QString PositionsSql = QStringLiteral(
    "SELECT Tp.TpNm, Brnd.BrndNm, RntObj.Mdl, RntObj.SN, ArgObj.RntPrc, ArgObj.Prc, ArgObj.Pay, "
    "ArgObj.Dpst\n"
    "FROM ArgObj INNER JOIN RntAgr ON RntAgr.RntAgrID = ArgObj.Agr "
    "INNER JOIN Clnt ON Clnt.ClntID = RntAgr.Clnt "
    "INNER JOIN RntObj ON RntObj.RntObjID = ArgObj.Obj "
    "LEFT JOIN Tp ON Tp.TpID = RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd\n"
    "WHERE RntAgr.RntAgrID = :pRntAgrID");

// Both queries name their parameter this way, so one key selects the same agreement in each.
const QString Key = QStringLiteral("pRntAgrID");

// Reads the query's current record, so the caller must have positioned it.
QVariant valueOf(const Dataset& ds, const char* name)
{
    return ds.fieldByName(QLatin1String(name))->value();
}

// A null field gives an empty text.
QString textOf(const Dataset& ds, const char* name)
{
    return valueOf(ds, name).toString();
}

} // namespace

AgreementFiller::AgreementFiller(SqlConnection& connection)
    : qrRpt1_1(QStringLiteral("qrRpt1_1"), &connection), qrRpt1_2(QStringLiteral("qrRpt1_2"), &connection)
{
    qrRpt1_1.setSql(HeaderSql);
    qrRpt1_2.setSql(PositionsSql);
}

AgreementFiller::~AgreementFiller() = default;

void AgreementFiller::close()
{
    qrRpt1_1.close();
    qrRpt1_2.close();
}

void AgreementFiller::read(const QVariant& agreementId)
{
    close();
    m_number.clear();
    m_date = QVariant();
    try {
        qrRpt1_1.setParam(Key, agreementId);
        qrRpt1_2.setParam(Key, agreementId);
        qrRpt1_1.open();
        qrRpt1_2.open();
    } catch (...) {
        close();
        throw;
    }
    if (qrRpt1_1.isEmpty() || qrRpt1_2.isEmpty()) {
        close();
        throw NoDataError();
    }
    qrRpt1_1.first();
    m_number = textOf(qrRpt1_1, "N");
    // The days are counted by the desk's rules.
    m_rules = readRentalRules(*qrRpt1_1.connection());
    m_date = valueOf(qrRpt1_1, "Dt");
}

void AgreementFiller::fillTable(docx::Document& document, Money& tariff)
{
    constexpr int Table = 1;
    if (document.tableCount() < 1 || document.columnCount(Table) != 5 || document.rowCount(Table) != 2)
        return; // not the table the agreement expects: left as it is
    int number = 0;
    int targetRow = 2;
    int rows = document.rowCount(Table);
    for (qrRpt1_2.first(); !qrRpt1_2.eof(); qrRpt1_2.next()) {
        ++number;
        if (rows < targetRow) {
            document.insertRowBelow(Table, rows);
            ++rows;
        }
        const QVariant rate = valueOf(qrRpt1_2, "RntPrc");
        document.setCellText(Table, rows, 2,
                             positionDescription(textOf(qrRpt1_2, "TpNm"), textOf(qrRpt1_2, "BrndNm"),
                                                 textOf(qrRpt1_2, "Mdl"), textOf(qrRpt1_2, "SN")));
        tariff = tariff.plus(TDM::NVL(rate, QVariant::fromValue(Money())).value<Money>(),
                             QStringLiteral("Итого тариф в сутки"));
        document.setCellText(Table, rows, 3, moneyText(rate));
        document.setCellText(Table, rows, 4, moneyText(valueOf(qrRpt1_2, "Pay")));
        document.setCellText(Table, rows, 5, moneyText(valueOf(qrRpt1_2, "Prc")));
        document.setCellText(Table, rows, 1, QString::number(number));
        ++targetRow;
    }
}

docx::Document AgreementFiller::fill(const QString& templatePath)
{
    try {
        docx::Document document = docx::Document::fromTemplate(templatePath);
        Money tariff;
        fillTable(document, tariff);

        qrRpt1_1.first();
        const Dataset& h = qrRpt1_1;
        const QVariant handedOut = valueOf(h, "IssDt");
        const QVariant returnDue = valueOf(h, "RtnDt");
        const QVariant agreed = valueOf(h, "Dt");
        const QList<std::pair<QString, QString>> placeholders = {
            {QStringLiteral("[ClntNm]"), textOf(h, "Nm")},
            {QStringLiteral("[ClntPsprt]"), textOf(h, "Psprt")},
            {QStringLiteral("[ClntTel]"), textOf(h, "Tel")},
            {QStringLiteral("[ClntAdr]"), textOf(h, "Adr")},
            {QStringLiteral("[AgrTrf]"), moneyText(QVariant::fromValue(tariff))},
            {QStringLiteral("[AgrDpst]"), moneyText(valueOf(h, "Dpst"))},
            {QStringLiteral("[AgrDt]"), dateText(agreed)},
            {QStringLiteral("[AgrTime]"), timeText(agreed)},
            {QStringLiteral("[IssDt]"), dateText(handedOut)},
            {QStringLiteral("[IssTime]"), timeText(handedOut)},
            {QStringLiteral("[RtnDt]"), dateText(returnDue)},
            {QStringLiteral("[RtnTime]"), timeText(returnDue)},
            {QStringLiteral("[FactRtnDt]"), dateTimeText(valueOf(h, "FactRtnDt"))},
            {QStringLiteral("[DaysCnt]"), daysCountText(m_rules, handedOut, returnDue)},
            {QStringLiteral("[AgrN]"), numberText(m_number)},
            {QStringLiteral("[GraceTm]"), graceText(m_rules.graceMinutes)},
        };
        document.replaceAll(placeholders);
        close();
        return document;
    } catch (...) {
        close();
        throw;
    }
}

} // namespace arenda
