#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;

namespace Ui {
class TfrmAbout;
}

namespace arenda {

// The texts of the about window's unit, all empty at start. The caller sets the application's
// name and one-line description before ShowAbout; the site and update addresses stay empty,
// so their parts of the window stay hidden.
namespace frm_About {
extern QString AppNm;
extern QString AppSlogan;
extern QString PrgUrl;
extern QString UpdUrl;

// The version text: the program's four version numbers joined by ".".
QString versionText();

// Opens a link with the desktop's default application; false with the system's reason when it
// cannot. Tests put their own opener here (nullptr: the desktop's).
using LinkOpener = std::function<bool(const QUrl& url, QString& reason)>;
void setLinkOpener(LinkOpener opener);
} // namespace frm_About

// The about window: the application's picture, name, slogan and version, and an OK button.
// Modal, centred over the window it is opened from, created anew for every showing.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;

    Ui::TfrmAbout* form() const { return ui.get(); }
    QTimer* tmrUpdChk() { return &m_tmrUpdChk; }
    bool updateTimerHandled() const { return m_tickConnected; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormClose();
    void btOkClick();
    void lbURLClick(QLabel* sender);
    void lbUpdClick() {}
    void lbChkUpdClick() {}
    void tmrUpdChkTimer() {}

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTimerHandled(bool handled);

    std::unique_ptr<Ui::TfrmAbout> ui;
    QTimer m_tmrUpdChk;
    QMetaObject::Connection m_tick;
    bool m_tickConnected = false;
};

// Set only while the about window exists.
extern TfrmAbout* frmAbout;

// Shows the about window modally with AppNm and AppSlogan, then frees it.
void ShowAbout();

} // namespace arenda
