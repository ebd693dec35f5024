#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmToolWriteOff;
}

namespace arenda {

// "Списать…" for one tool: the date (now by default) and the reason, which is required. OK
// writes the tool off; a refusal is told and the dialog stays with what was typed.
class TfrmToolWriteOff : public QDialog
{
    Q_OBJECT
public:
    TfrmToolWriteOff(QWidget* parent, qint64 tool, const QString& toolText);
    ~TfrmToolWriteOff() override;

    Ui::TfrmToolWriteOff* form() const { return ui.get(); }
    // Writes the tool off as the dialog shows it; false (and told) when it was refused.
    bool writeOff();
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmToolWriteOff> ui;
    qint64 m_tool = 0;
};

} // namespace arenda
