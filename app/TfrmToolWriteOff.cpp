#include "app/TfrmToolWriteOff.h"

#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "ui_TfrmToolWriteOff.h"

#include <QPushButton>

namespace arenda {

TfrmToolWriteOff::TfrmToolWriteOff(QWidget* parent, qint64 tool, const QString& toolText)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmToolWriteOff>()), m_tool(tool)
{
    ui->setupUi(this);
    ui->lbWrOffTool->setText(toolText);
    const QDateTime now = currentDateTime();
    ui->deWrOffDt->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    ui->bbWrOff->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Списать"));
    ui->bbWrOff->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->bbWrOff, &QDialogButtonBox::accepted, this, &TfrmToolWriteOff::accept);
    connect(ui->bbWrOff, &QDialogButtonBox::rejected, this, &TfrmToolWriteOff::reject);
    ui->edWrOffNote->setFocus();
}

TfrmToolWriteOff::~TfrmToolWriteOff() = default;

bool TfrmToolWriteOff::writeOff()
{
    try {
        DM->writeToolOff(m_tool, ui->deWrOffDt->dateTime(), ui->edWrOffNote->text());
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, QStringLiteral("Инструмент не списан.\r") + e.message());
        ui->edWrOffNote->setFocus();
        return false;
    }
}

void TfrmToolWriteOff::accept()
{
    if (writeOff())
        QDialog::accept();
}

} // namespace arenda
