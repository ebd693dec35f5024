#pragma once

#include "data/AgreementReturn.h"

#include <QDialog>
#include <optional>

class QLineEdit;
#include <memory>

namespace Ui {
class TfrmReturn;
}

namespace arenda {

// The return at the counter for one agreement: its open positions with a tick each (all
// ticked), the return moment (now, editable), per position the days, rate, rent, late days, late
// fee, paid and owed; a damage or other charge with its note; the totals; the deposit held,
// "Удержать из залога" and the deposit to give back; the payment taken now and the change. OK
// (the default button: Enter returns) writes it all in one transaction and prints the receipt
// when "Печать квитанции" is ticked; a refused return is told and the dialog stays open with the
// clerk's values (read again when another desk changed the agreement meanwhile).
class TfrmReturn : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmReturn(QWidget* parent = nullptr);
    ~TfrmReturn() override;

    Ui::TfrmReturn* form() const { return ui.get(); }
    const AgreementReturn& agreementReturn() const { return m_return; }
    const AgreementReturn::Totals& totals() const { return m_totals; }

    // Reads the agreement's return at `moment`. Tells why there is nothing to return and gives
    // false.
    bool load(qint64 agreement, const QDateTime& moment);
    // Writes the return as the dialog shows it; false (and told) when it was refused.
    bool writeReturn();
    void accept() override;
    // A serial number typed or scanned (Enter): the position of that tool is ticked; the first
    // one scanned unticks the others, so that scanning the tools that came back marks those
    // alone. Told when the agreement has no such tool out; false then.
    bool scanSerialNumber(const QString& serialNumber);

    // The columns of the positions' table.
    enum Column
    {
        Tool,
        Days,
        Rate,
        Rent,
        LateDays,
        LateFee,
        Paid,
        Owed,
        Columns
    };

private:
    void fillPositions();
    void recount();
    void showFigures();
    // An amount typed in the edit: zero when empty; nothing (and fault set) when no amount.
    std::optional<Money> typedAmount(const QLineEdit* edit, const QString& what);

    std::unique_ptr<Ui::TfrmReturn> ui;
    AgreementReturn m_return;
    AgreementReturn::Totals m_totals;
    QString m_fault;
    bool m_filling = false;
    bool m_scanned = false; // a tool was scanned: the ticks are the scanned ones
};

} // namespace arenda
