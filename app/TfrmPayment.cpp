#include "app/TfrmPayment.h"

#include "base/Dialogs.h"
#include "data/Payments.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "ui_TfrmPayment.h"

#include <QPushButton>

namespace arenda {

TfrmPayment::TfrmPayment(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmPayment>())
{
    ui->setupUi(this);
    for (PaymentKind kind : paymentKindsByHand())
        ui->cbPayKind->addItem(paymentKindText(int(kind)), int(kind));
    Dataset& agr = DM->qrRntAgrLst;
    if (agr.isActive() && !agr.isEmpty()) {
        const QString number = agr.fieldByName(QStringLiteral("N"))->asString();
        const QString client = agr.fieldByName(QStringLiteral("luClnt"))->asString();
        ui->lbPayAgr->setText(
            number.isEmpty()
                ? client
                : QStringLiteral("Договор № %1%2")
                      .arg(number, client.isEmpty() ? QString() : QStringLiteral(", ") + client));
    }
    ui->bbPay->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->bbPay, &QDialogButtonBox::accepted, this, &TfrmPayment::accept);
    connect(ui->bbPay, &QDialogButtonBox::rejected, this, &TfrmPayment::reject);
    ui->edPayAmt->setFocus();
}

TfrmPayment::~TfrmPayment() = default;

bool TfrmPayment::takePayment()
{
    try {
        const Money amount = parsePaymentAmount(ui->edPayAmt->text());
        DM->addPayment(PaymentKind(ui->cbPayKind->currentData().toInt()), amount, ui->edPayNote->text());
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        ui->edPayAmt->setFocus();
        return false;
    }
}

void TfrmPayment::accept()
{
    if (takePayment())
        QDialog::accept();
}

} // namespace arenda
