#include "controls/NewPasswordDialog.h"

#include "base/Secrets.h"
#include "ui_NewPasswordDialog.h"

#include <QPushButton>

namespace arenda {

NewPasswordDialog::NewPasswordDialog(const QString& text, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::NewPasswordDialog>())
{
    m_ui->setupUi(this);
    m_ui->lbText->setText(text);
    m_ui->lbProblem->hide();
    QPalette palette = m_ui->lbProblem->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    m_ui->lbProblem->setPalette(palette);
    m_ui->buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &NewPasswordDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &NewPasswordDialog::reject);
    // A new keystroke takes the old reason away.
    for (QLineEdit* edit : {m_ui->edPassword, m_ui->edRepeated})
        connect(edit, &QLineEdit::textEdited, m_ui->lbProblem, &QWidget::hide);
    m_ui->edPassword->setFocus();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
NewPasswordDialog::~NewPasswordDialog() = default;

QString NewPasswordDialog::password() const
{
    return m_ui->edPassword->text();
}

QString NewPasswordDialog::repeated() const
{
    return m_ui->edRepeated->text();
}

QString NewPasswordDialog::problem() const
{
    // isHidden looks at the label's own flag, so a reason is reported even while the dialog itself
    // is not on screen.
    return m_ui->lbProblem->isHidden() ? QString() : m_ui->lbProblem->text();
}

void NewPasswordDialog::accept()
{
    const QString reason = newPasswordProblem(password(), repeated());
    if (reason.isEmpty()) {
        QDialog::accept();
        return;
    }
    m_ui->lbProblem->setText(reason);
    m_ui->lbProblem->show();
    // An empty first entry sends the user there; otherwise the repeat is selected, so that typing
    // replaces it.
    QLineEdit* wrong = password().isEmpty() ? m_ui->edPassword : m_ui->edRepeated;
    wrong->selectAll();
    wrong->setFocus();
}

} // namespace arenda
