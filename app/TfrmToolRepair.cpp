#include "app/TfrmToolRepair.h"

#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "dataset/DateTimeText.h"
#include "ui_TfrmToolRepair.h"

#include <QPushButton>

namespace arenda {

namespace {

// The moment to the minute, as the editors show it.
QDateTime toTheMinute(const QDateTime& moment)
{
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

} // namespace

TfrmToolRepair::TfrmToolRepair(QWidget* parent, qint64 tool, const QString& toolText)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmToolRepair>()), m_tool(tool)
{
    ui->setupUi(this);
    ui->lbRprTool->setText(toolText);
    const QDateTime now = toTheMinute(currentDateTime());
    ui->deRprFrom->setDateTime(now);
    ui->deRprUntil->setDateTime(now.addDays(7));
    connect(ui->cbRprOpen, &QCheckBox::toggled, ui->deRprUntil, &QWidget::setDisabled);
    ui->bbRpr->button(QDialogButtonBox::Ok)->setText(QStringLiteral("В ремонт"));
    ui->bbRpr->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->bbRpr, &QDialogButtonBox::accepted, this, &TfrmToolRepair::accept);
    connect(ui->bbRpr, &QDialogButtonBox::rejected, this, &TfrmToolRepair::reject);
    ui->edRprNote->setFocus();
}

TfrmToolRepair::~TfrmToolRepair() = default;

bool TfrmToolRepair::sendToRepair()
{
    const QDateTime until = ui->cbRprOpen->isChecked() ? QDateTime() : ui->deRprUntil->dateTime();
    try {
        DM->sendToolToRepair(m_tool, ui->deRprFrom->dateTime(), until, ui->edRprNote->text());
        return true;
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning,
                    QStringLiteral("Инструмент не отправлен в ремонт.\r") + e.message());
        return false;
    }
}

void TfrmToolRepair::accept()
{
    if (sendToRepair())
        QDialog::accept();
}

} // namespace arenda
