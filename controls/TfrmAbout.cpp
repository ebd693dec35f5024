#include "controls/TfrmAbout.h"

#include "base/Dialogs.h"
#include "resources/version/ArendaVersion.h"
#include "ui_TfrmAbout.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>

namespace arenda {

TfrmAbout* frmAbout = nullptr;

namespace frm_About {

QString AppNm;
QString AppSlogan;
QString PrgUrl;
QString UpdUrl;

namespace {

// Holding the opener in a function-local static means it is constructed on first use, whatever the
// order in which other globals are initialised.
LinkOpener& linkOpener()
{
    static LinkOpener opener;
    return opener;
}

// Writes reason only on failure, so the caller may read it only after a false result.
bool openWithDesktop(const QUrl& url, QString& reason)
{
    if (!url.isValid() || url.isEmpty()) {
        reason = QStringLiteral("адрес ссылки неверен");
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        reason = QStringLiteral("не найдено приложение, которое открывает такие ссылки");
        return false;
    }
    return true;
}

} // namespace

QString versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ARENDA_VERSION_MAJOR)
        .arg(ARENDA_VERSION_MINOR)
        .arg(ARENDA_VERSION_RELEASE)
        .arg(ARENDA_VERSION_BUILD);
}

void setLinkOpener(LinkOpener opener)
{
    linkOpener() = std::move(opener);
}

} // namespace frm_About

namespace {

void makeLink(QLabel* label)
{
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    // QLabel paints its text with the WindowText role, so changing that role recolours the link.
    p.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xcc)); // the hot-light colour
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
}

void makeItalic(QLabel* label)
{
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmAbout>())
{
    ui->setupUi(this);
    setModal(true);
    ui->Img->setPixmap(QPixmap(QStringLiteral(":/icons/arenda.xpm")));
    QFont name = ui->lbAppNm->font();
    name.setBold(true);
    name.setPixelSize(16);
    ui->lbAppNm->setFont(name);
    makeItalic(ui->lbSlogan);
    makeItalic(ui->lbVer);
    makeItalic(ui->lbChkDt);
    makeItalic(ui->stbAbout);
    makeLink(ui->lbURL);
    makeLink(ui->lbChkUpd);
    // The two separators: a line along the top of each strip.
    for (QFrame* bevel : {ui->bvl1, ui->bvl2})
        bevel->setStyleSheet(QStringLiteral("QFrame { border: none; border-top: 1px solid palette(mid); }"));
    ui->gbUpd->setTitle(QString());
    ui->stbAbout->setText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    // QLabel has no clicked signal, so the dialog watches the labels' mouse events in eventFilter.
    ui->lbURL->installEventFilter(this);
    ui->lbUpd->installEventFilter(this);
    ui->lbChkUpd->installEventFilter(this);
    connect(ui->btOk, &QPushButton::clicked, this, [this] { runHandler([this] { btOkClick(); }); });
    m_tmrUpdChk.setObjectName(QStringLiteral("tmrUpdChk"));
    setTimerHandled(true);
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

// The flag mirrors the connection: asking for the current state does nothing, so repeated calls
// can't connect the slot twice and run it twice per tick.
void TfrmAbout::setTimerHandled(bool handled)
{
    if (handled == m_tickConnected)
        return;
    if (handled)
        m_tick = connect(&m_tmrUpdChk, &QTimer::timeout, this, [this] { tmrUpdChkTimer(); });
    else
        disconnect(m_tick);
    m_tickConnected = handled;
}

void TfrmAbout::FormCreate()
{
    ui->pnlSite->setVisible(!frm_About::PrgUrl.isEmpty());
    ui->gbUpd->setVisible(!frm_About::UpdUrl.isEmpty());
    if (!frm_About::PrgUrl.isEmpty())
        ui->lbURL->setText(frm_About::PrgUrl);
}

// Disconnects the tick handler while the window is shown; FormClose connects it again.
void TfrmAbout::FormShow()
{
    ui->lbVer->setText(frm_About::versionText());
    setTimerHandled(false);
}

void TfrmAbout::FormClose()
{
    setTimerHandled(true);
}

void TfrmAbout::btOkClick()
{
    accept();
}

void TfrmAbout::lbURLClick(QLabel* sender)
{
    const QString text = sender->text();
    // fromUserInput also accepts an address typed without a scheme, completing a bare host name
    // with http.
    const QUrl url = QUrl::fromUserInput(text);
    QString reason;
    const bool opened = frm_About::linkOpener() ? frm_About::linkOpener()(url, reason)
                                                : frm_About::openWithDesktop(url, reason);
    if (!opened)
        showMessage(MessageType::Warning,
                    QStringLiteral("Error open link.\n\rСистема сообщает: ") + reason + QLatin1Char('.'));
}

void TfrmAbout::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// OK, Escape and the title bar's close button all end here, through accept or reject, so FormClose
// runs whichever way the user closes the dialog.
void TfrmAbout::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Returning true consumes the release, so the label doesn't see it; other buttons and events take
// the default path.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lbURL) {
            runHandler([this] { lbURLClick(ui->lbURL); });
            return true;
        }
        if (watched == ui->lbUpd) {
            lbUpdClick();
            return true;
        }
        if (watched == ui->lbChkUpd) {
            lbChkUpdClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout()
{
    // Centred over the window it is opened from: the active one, else the main window.
    QWidget* owner = QApplication::activeWindow();
    // No window of the program is active when another application has the focus; the first visible
    // main window then serves, and if there is none the dialog has no owner.
    if (!owner) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->inherits("QMainWindow")) {
                owner = w;
                break;
            }
        }
    }
    auto form = std::make_unique<TfrmAbout>(owner);
    frmAbout = form.get();
    form->form()->lbAppNm->setText(frm_About::AppNm);
    form->form()->lbSlogan->setText(frm_About::AppSlogan);
    form->form()->lbSlogan->setVisible(!frm_About::AppSlogan.isEmpty());
    try {
        form->exec();
    } catch (...) {
        // The form is destroyed as the exception leaves this function, so the global pointer is
        // cleared first to keep it from dangling.
        frmAbout = nullptr;
        throw;
    }
    form.reset();
    frmAbout = nullptr;
}

} // namespace arenda
