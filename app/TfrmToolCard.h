#pragma once

#include "data/ToolCard.h"

#include <QDialog>
#include <memory>
#include <optional>

namespace Ui {
class TfrmToolCard;
}

namespace arenda {

// A tool's card: the tool, its state now, every agreement it was in with the days and the
// income of its position, "Дней в аренде за год", "Доход", its repairs and its write-off; and
// the commands of its life, "В ремонт…", "Из ремонта" and "Списать…", each offered where it
// applies and never on a database that cannot be written.
class TfrmToolCard : public QDialog
{
    Q_OBJECT
public:
    TfrmToolCard(QWidget* parent, qint64 tool);
    ~TfrmToolCard() override;

    // Shows the tool's card; true when its life changed there (a repair or a write-off).
    static bool showCard(QWidget* parent, qint64 tool);
    // The commands without the card (the tools page offers them too): each asks what it needs
    // and gives true when the tool's life changed. A refusal is told.
    static bool sendToRepair(QWidget* parent, qint64 tool);
    static bool backFromRepair(QWidget* parent, qint64 tool);
    static bool writeOff(QWidget* parent, qint64 tool);

    Ui::TfrmToolCard* form() const { return ui.get(); }
    // Reads the card again at the desk's moment and shows it; false (and told) when the tool is
    // gone or cannot be read.
    bool load();
    const std::optional<ToolCard>& card() const { return m_card; }
    bool lifeChanged() const { return m_changed; }

    // The columns of the agreements' table.
    enum RentalColumn
    {
        Number,
        Client,
        HandedOut,
        Returned,
        Days,
        Income,
        RentalColumns
    };
    // The columns of the repairs' table.
    enum RepairColumn
    {
        From,
        Until,
        Note,
        Desk,
        RepairColumns
    };

    // The desk's moment brought to the clock (the main window's status and lists follow), as
    // the cards read at it.
    static QDateTime deskMomentNow();
    // "Дрель Bosch GBH 2-26 (SN: 123)" of the tool by its key; empty when it is gone.
    static QString toolText(qint64 tool);

private:
    void fill();
    void updateCommands();
    // Runs a command of the tool's life; the card follows when it changed something.
    void run(bool (*command)(QWidget*, qint64));

    std::unique_ptr<Ui::TfrmToolCard> ui;
    qint64 m_tool = 0;
    std::optional<ToolCard> m_card;
    bool m_inRepair = false;
    bool m_changed = false;
};

} // namespace arenda
