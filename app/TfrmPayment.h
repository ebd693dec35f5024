#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmPayment;
}

namespace arenda {

// "Добавить платёж": the kind, the amount and a note of a payment for the current agreement of
// the data module. OK takes it (TDM::addPayment); a refused payment is told in Russian and the
// dialog stays open with what was typed.
class TfrmPayment : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPayment(QWidget* parent = nullptr);
    ~TfrmPayment() override;

    Ui::TfrmPayment* form() const { return ui.get(); }
    // Takes the payment as typed; false (and told) when it was refused.
    bool takePayment();

    void accept() override;

private:
    std::unique_ptr<Ui::TfrmPayment> ui;
};

} // namespace arenda
