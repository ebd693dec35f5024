#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <memory>

class QTimer;

namespace Ui {
class DatasetWatch;
class TfrmMain;
} // namespace Ui

namespace arenda {

class DatasetWatch;
class TfrmMain;

// The money at the counter in the main window: the agreement page's line "Начислено: … ·
// Оплачено: … · К оплате: … · Залог: …" and its "Платежи" grid, the commands "Возврат" (Ctrl+R,
// on the list's toolbar and the agreement page), "Добавить платёж", "Продлить" and "Правила
// расчёта", the status line's debt, and the question before a client with an overdue agreement
// or a debt goes into a new agreement.
class ReturnDesk : public QObject
{
    Q_OBJECT
public:
    ReturnDesk(TfrmMain& window, Ui::TfrmMain& ui);
    ~ReturnDesk() override;

    // The agreement page was bound (its payments are read) or unbound.
    void pageBound(bool bound);
    // Shows the current agreement's line anew (as its dates, positions and payments stand).
    void updateBalanceLine();
    // " · Долг клиентов: X руб.", for the status line.
    QString debtText() const;

    // The commands.
    void returnAgreement();
    void addPayment();
    void extendAgreement();
    void editRules();
    // "Продлить" with the new planned return chosen: saved at once.
    void setReturnDue(const QDateTime& returnDue);
    // Asks about the client chosen for a new agreement; false when the clerk answered Нет (the
    // client is then taken out again).
    bool clientMayBeChosen(const QVariant& client);

private:
    void setUpCommands();
    // The key of the current agreement after its pending edits were saved; null when there is
    // none saved.
    QVariant savedAgreement();
    void clientChosen();

    TfrmMain& m_window;
    Ui::TfrmMain& ui;
    std::unique_ptr<DatasetWatch> m_agreementWatch, m_positionsWatch, m_paymentsWatch;
    QTimer* m_lineTimer = nullptr;
    QVariant m_clientAsked; // the client last asked about and accepted
};

} // namespace arenda
