#pragma once

#include "data/RentalRules.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmRules;
}

namespace arenda {

// "Правила расчёта": the grace in minutes, the minimum days, the late factor (two decimals
// shown) and the fine per late day, as the data module keeps them. OK writes them; refused
// values are told in Russian (RentalRules::fault) and the dialog keeps what was typed.
class TfrmRules : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRules(QWidget* parent = nullptr);
    ~TfrmRules() override;

    Ui::TfrmRules* form() const { return ui.get(); }
    // The rules as typed; nothing (and told) when a value is no number or cannot be kept.
    std::optional<RentalRules> typedRules();
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmRules> ui;
};

} // namespace arenda
