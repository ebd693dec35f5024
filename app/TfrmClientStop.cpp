#include "app/TfrmClientStop.h"

#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "ui_TfrmClientStop.h"

#include <QPushButton>

namespace arenda {

TfrmClientStop::TfrmClientStop(QWidget* parent, qint64 client, const QString& clientName)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmClientStop>()), m_client(client)
{
    ui->setupUi(this);
    ui->lbStopClnt->setText(QStringLiteral("Клиент «%1» попадёт в стоп-лист: новый договор с ним будет "
                                           "заключён только после подтверждения.")
                                .arg(clientName));
    ui->bbStop->button(QDialogButtonBox::Ok)->setText(QStringLiteral("В стоп-лист"));
    ui->bbStop->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->bbStop, &QDialogButtonBox::accepted, this, &TfrmClientStop::accept);
    connect(ui->bbStop, &QDialogButtonBox::rejected, this, &TfrmClientStop::reject);
    ui->edStopNote->setFocus();
}

TfrmClientStop::~TfrmClientStop() = default;

bool TfrmClientStop::stop()
{
    try {
        DM->setClientStop(m_client, ui->edStopNote->text());
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, QStringLiteral("Клиент не внесён в стоп-лист.\r") + e.message());
        ui->edStopNote->setFocus();
        return false;
    }
}

void TfrmClientStop::accept()
{
    if (stop())
        QDialog::accept();
}

} // namespace arenda
