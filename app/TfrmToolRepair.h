#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmToolRepair;
}

namespace arenda {

// "В ремонт…" for one tool: from when (now by default), until when (a week on by default, or
// open: "Срок неизвестен") and a note. OK sends the tool; a refusal is told and the dialog
// stays with what was typed.
class TfrmToolRepair : public QDialog
{
    Q_OBJECT
public:
    TfrmToolRepair(QWidget* parent, qint64 tool, const QString& toolText);
    ~TfrmToolRepair() override;

    Ui::TfrmToolRepair* form() const { return ui.get(); }
    // Sends the tool to repair as the dialog shows it; false (and told) when it was refused.
    bool sendToRepair();
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmToolRepair> ui;
    qint64 m_tool = 0;
};

} // namespace arenda
