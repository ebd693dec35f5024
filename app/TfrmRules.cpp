#include "app/TfrmRules.h"

#include "base/Dialogs.h"
#include "data/TDM.h"
#include "dataset/DatabaseError.h"
#include "ui_TfrmRules.h"

#include <QPushButton>

namespace arenda {

TfrmRules::TfrmRules(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmRules>())
{
    ui->setupUi(this);
    const RentalRules& rules = DM->rules();
    ui->edRuleGrace->setText(QString::number(rules.graceMinutes));
    ui->edRuleMinDays->setText(QString::number(rules.minimumDays));
    ui->edRuleLateK->setText(rules.lateFactor.format(programLocale(), 2, false));
    ui->edRuleLateFine->setText(rules.lateFine.format(programLocale(), 2, false));
    ui->bbRules->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(ui->bbRules, &QDialogButtonBox::accepted, this, &TfrmRules::accept);
    connect(ui->bbRules, &QDialogButtonBox::rejected, this, &TfrmRules::reject);
}

TfrmRules::~TfrmRules() = default;

std::optional<RentalRules> TfrmRules::typedRules()
{
    RentalRules rules;
    auto refuse = [](QLineEdit* edit, const QString& text) {
        showMessage(MessageType::Warning, text);
        edit->setFocus();
        edit->selectAll();
        return std::nullopt;
    };
    auto number = [](QLineEdit* edit, int& value) {
        bool ok = false;
        const qint64 n = edit->text().trimmed().toLongLong(&ok);
        if (ok)
            value = int(qBound(qint64(-1), n, qint64(1000000)));
        return ok;
    };
    if (!number(ui->edRuleGrace, rules.graceMinutes))
        return refuse(ui->edRuleGrace, QStringLiteral("Льготное время — целое число минут."));
    if (!number(ui->edRuleMinDays, rules.minimumDays))
        return refuse(ui->edRuleMinDays, QStringLiteral("Минимальный срок аренды — целое число суток."));
    bool tooLarge = false;
    const std::optional<Money> factor =
        Money::parse(ui->edRuleLateK->text().trimmed(), programLocale(), &tooLarge);
    if (!factor)
        return refuse(ui->edRuleLateK, QStringLiteral("Коэффициент тарифа за день просрочки — не число."));
    rules.lateFactor = *factor;
    const std::optional<Money> fine =
        Money::parse(ui->edRuleLateFine->text().trimmed(), programLocale(), &tooLarge);
    if (tooLarge)
        return refuse(ui->edRuleLateFine, Money::tooLargeText(QStringLiteral("Штраф за день просрочки")));
    if (!fine)
        return refuse(ui->edRuleLateFine, QStringLiteral("Штраф за день просрочки — не число."));
    rules.lateFine = *fine;
    if (const QString fault = rules.fault(); !fault.isEmpty()) {
        QLineEdit* edit = fault.startsWith(QStringLiteral("Льготное"))      ? ui->edRuleGrace
                          : fault.startsWith(QStringLiteral("Минимальный")) ? ui->edRuleMinDays
                          : fault.startsWith(QStringLiteral("Коэффициент")) ? ui->edRuleLateK
                                                                            : ui->edRuleLateFine;
        return refuse(edit, fault);
    }
    return rules;
}

void TfrmRules::accept()
{
    const std::optional<RentalRules> rules = typedRules();
    if (!rules)
        return;
    try {
        DM->setRules(*rules);
    } catch (const DatabaseError& e) {
        showMessage(MessageType::Warning, e.message());
        return;
    }
    QDialog::accept();
}

} // namespace arenda
