#include "refbook/TfrmHistory.h"

#include "base/Dialogs.h"
#include "data/ChangeLog.h"
#include "dataset/Dataset.h"
#include "dataset/DateTimeText.h"
#include "dataset/SqlConnection.h"
#include "dataset/SqlDialect.h"
#include "ui_TfrmHistory.h"

#include <QHeaderView>
#include <QPushButton>

namespace arenda {

TfrmHistory::TfrmHistory(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmHistory>())
{
    ui->setupUi(this);
    connect(ui->btnHistory, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->btnHistory->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
}

TfrmHistory::~TfrmHistory() = default;

void TfrmHistory::setLines(const QString& subject, const std::vector<ChangeHistory::Line>& lines)
{
    setWindowTitle(QStringLiteral("История изменений: %1").arg(subject));
    ui->lbSubject->setText(lines.empty() ? QStringLiteral("%1: изменений нет.").arg(subject) : subject);
    QTableWidget* table = ui->tblHistory;
    table->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        const ChangeHistory::Line& line = lines[std::size_t(row)];
        const QString moment =
            formatDate(line.moment) + QLatin1Char(' ') + line.moment.toString(QStringLiteral("HH:mm:ss"));
        const QStringList cells{moment,     line.who,    line.subject, line.action,
                                line.field, line.before, line.after};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    if (!lines.empty())
        table->scrollToBottom();
}

std::unique_ptr<TfrmHistory> TfrmHistory::make(QWidget* parent, Dataset& dataset, bool agreement)
{
    SqlConnection* connection = dataset.connection();
    const QStringList tables = SqlDialect::tablesRead(dataset.sql());
    if (!connection || !dataset.isActive() || tables.isEmpty() || !dataset.keyField())
        return nullptr;
    if (!ChangeLog::exists(*connection)) {
        showMessage(MessageType::Information, QStringLiteral("В базе данных нет журнала изменений."));
        return nullptr;
    }
    const QVariant key = dataset.keyField()->value();
    const QString table = tables.first();
    if (!key.isValid()) {
        showMessage(MessageType::Information, QStringLiteral("Запись ещё не сохранена: изменений нет."));
        return nullptr;
    }
    const std::vector<ChangeLog::Entry> entries =
        agreement ? ChangeLog::ofAgreement(*connection, key.toLongLong())
                  : ChangeLog::ofRow(*connection, table, key.toLongLong());
    QString subject = ChangeHistory::tableTitle(table) + QLatin1Char(' ') + key.toString();
    if (const Field* number = agreement ? dataset.findField(QStringLiteral("N")) : nullptr;
        number && !number->isNull())
        subject = QStringLiteral("Договор № %1").arg(number->asString());
    auto window = std::make_unique<TfrmHistory>(parent);
    ChangeHistory history(*connection);
    window->setLines(subject, history.lines(entries));
    return window;
}

std::unique_ptr<TfrmHistory> TfrmHistory::forRow(QWidget* parent, Dataset& dataset)
{
    return make(parent, dataset, false);
}

std::unique_ptr<TfrmHistory> TfrmHistory::forAgreement(QWidget* parent, Dataset& agreements)
{
    return make(parent, agreements, true);
}

void TfrmHistory::showRow(QWidget* parent, Dataset& dataset)
{
    if (const std::unique_ptr<TfrmHistory> window = forRow(parent, dataset))
        window->exec();
}

void TfrmHistory::showAgreement(QWidget* parent, Dataset& agreements)
{
    if (const std::unique_ptr<TfrmHistory> window = forAgreement(parent, agreements))
        window->exec();
}

} // namespace arenda
