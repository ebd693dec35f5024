#pragma once

#include "data/ClientCard.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmClientCard;
}

namespace arenda {

// A client's card: the client, their agreements with what each was charged, what was paid and
// what is owed (overdue ones marked as the agreements list marks them), the totals, the
// stop-list mark, and "В стоп-лист…" / "Убрать из стоп-листа" on a database that can be
// written.
class TfrmClientCard : public QDialog
{
    Q_OBJECT
public:
    TfrmClientCard(QWidget* parent, qint64 client);
    ~TfrmClientCard() override;

    // Shows the client's card; true when their stop-list mark changed there.
    static bool showCard(QWidget* parent, qint64 client);

    Ui::TfrmClientCard* form() const { return ui.get(); }
    // Reads the card again at the desk's moment and shows it; false (and told) when the client
    // is gone or cannot be read.
    bool load();
    const std::optional<ClientCard>& card() const { return m_card; }
    bool stopChanged() const { return m_changed; }

    // The commands: each gives true when the mark changed.
    bool putOnStopList();
    bool takeOffStopList();

    // The columns of the agreements' table.
    enum Column
    {
        Number,
        Date,
        HandedOut,
        ReturnDue,
        Returned,
        Positions,
        Charged,
        Paid,
        Owed,
        Columns
    };

    // "Начислено: … · Оплачено: … · Долг: …"
    static QString totalsText(const ClientCard& card);
    // "В стоп-листе с dd.MM.yyyy: причина"; empty when the client is not on it.
    static QString stopText(const ClientCard& card);

private:
    void fill();

    std::unique_ptr<Ui::TfrmClientCard> ui;
    qint64 m_client = 0;
    std::optional<ClientCard> m_card;
    QDateTime m_moment;
    bool m_changed = false;
};

} // namespace arenda
