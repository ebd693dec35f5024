#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmClientStop;
}

namespace arenda {

// "В стоп-лист…" for one client: the reason, which is required. OK puts the client on the
// stop-list; a refusal is told and the dialog stays with what was typed.
class TfrmClientStop : public QDialog
{
    Q_OBJECT
public:
    TfrmClientStop(QWidget* parent, qint64 client, const QString& clientName);
    ~TfrmClientStop() override;

    Ui::TfrmClientStop* form() const { return ui.get(); }
    // Puts the client on the stop-list with the reason typed; false (and told) when refused.
    bool stop();
    void accept() override;

private:
    std::unique_ptr<Ui::TfrmClientStop> ui;
    qint64 m_client = 0;
};

} // namespace arenda
