#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class NewPasswordDialog;
}

namespace arenda {

// Asks for a new password twice, in two masked fields under a text. OK is refused, with the
// reason under the fields, while the password is empty or the two entries differ
// (newPasswordProblem); Отмена or Escape cancels.
class NewPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewPasswordDialog(const QString& text, QWidget* parent = nullptr);
    ~NewPasswordDialog() override;

    QString password() const;
    QString repeated() const;
    // The reason shown under the fields; empty while none is shown.
    QString problem() const;
    Ui::NewPasswordDialog* form() const { return m_ui.get(); }

    void accept() override;

private:
    std::unique_ptr<Ui::NewPasswordDialog> m_ui;
};

} // namespace arenda
