#include "controls/Waitfrm.h"

#include "base/Dialogs.h"
#include "ui_TfrmWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace arenda {

TfrmWait* frmWait = nullptr;

bool Waiting = true;
int WaitCount = 0;
QPointer<QWidget> SavedActiveWindow;
int SpinIndex = 0;

namespace {

const QChar SpinChars[] = {u'|', u'/', u'-', u'\\'};

// What "Отменить" calls while the open wait can be cancelled.
std::function<void()>& waitCancel()
{
    static std::function<void()> cancel;
    return cancel;
}

std::unique_ptr<TfrmWait>& waitWindowHolder()
{
    static std::unique_ptr<TfrmWait> holder;
    return holder;
}

// The wait window's picture: an hourglass with the sand running down.
QPixmap hourglassPicture(qreal ratio)
{
    const int side = 48;
    QPixmap pixmap(qRound(side * ratio), qRound(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath glass;
    glass.moveTo(13, 8);
    glass.lineTo(35, 8);
    glass.cubicTo(35, 17, 26, 20, 26, 24);
    glass.cubicTo(26, 28, 35, 31, 35, 40);
    glass.lineTo(13, 40);
    glass.cubicTo(13, 31, 22, 28, 22, 24);
    glass.cubicTo(22, 20, 13, 17, 13, 8);
    glass.closeSubpath();

    QLinearGradient glassFill(13, 0, 35, 0);
    glassFill.setColorAt(0.0, QColor(200, 225, 245, 170));
    glassFill.setColorAt(0.4, QColor(245, 250, 255, 220));
    glassFill.setColorAt(1.0, QColor(170, 205, 235, 170));
    p.fillPath(glass, glassFill);

    const QColor sand(222, 170, 70);
    p.save();
    p.setClipPath(glass);
    p.fillRect(QRectF(0, 16, side, 8), sand);
    QPainterPath mound;
    mound.moveTo(10, 41);
    mound.lineTo(10, 37);
    mound.quadTo(24, 27, 38, 37);
    mound.lineTo(38, 41);
    mound.closeSubpath();
    p.fillPath(mound, sand);
    p.setPen(QPen(sand, 1.2));
    p.drawLine(QPointF(24, 23), QPointF(24, 33));
    p.restore();

    p.setPen(QPen(QColor(70, 95, 120), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(glass);

    const QColor wood(139, 90, 43);
    const QColor woodDark(95, 58, 25);
    p.setPen(QPen(woodDark, 2));
    p.drawLine(QPointF(10, 7), QPointF(10, 41));
    p.drawLine(QPointF(38, 7), QPointF(38, 41));
    p.setPen(QPen(woodDark, 1));
    p.setBrush(wood);
    p.drawRoundedRect(QRectF(6.5, 2.5, 35, 5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(6.5, 40.5, 35, 5), 1.5, 1.5);
    return pixmap;
}

QString cutWaitText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= MaxWaitTextBytes)
        return text;
    qsizetype length = MaxWaitTextBytes;
    // Step back over continuation bytes so that no character is split.
    while (length > 0 && (static_cast<uchar>(utf8.at(length)) & 0xC0) == 0x80)
        --length;
    return QString::fromUtf8(utf8.left(length));
}

void setWaitHeight(TfrmWait& form, int height)
{
    const bool cancel = bool(waitCancel());
    form.btCancel()->setVisible(cancel);
    if (cancel) {
        form.btCancel()->setGeometry(TfrmWait::ClientWidth / 2 - 50, height + 2, 100,
                                     TfrmWait::CancelHeight - 8);
        height += TfrmWait::CancelHeight;
    }
    form.setFixedSize(TfrmWait::ClientWidth, height);
}

// Remembers the window to activate again when the wait ends. The wait window itself is never
// remembered (a nested wait would otherwise lose the window that was active before it).
void rememberActiveWindow()
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != frmWait)
        SavedActiveWindow = active;
}

// Changing the window flags hides a visible window (the native window is set up anew), so a
// visible window is shown again in place.
void setStaysOnTop(TfrmWait& form, bool on)
{
    if (form.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const bool wasVisible = form.isVisible();
    form.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible)
        form.show();
}

void showOnTop(TfrmWait& form)
{
    setStaysOnTop(form, true);
    if (form.isVisible()) {
        form.raise();
        form.activateWindow();
    }
}

// Centres the window on the main window, else on the active window, else on the screen.
void centreOnMainWindow(TfrmWait& form)
{
    QWidget* owner = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w != &form && w->isVisible() && qobject_cast<QMainWindow*>(w)) {
            owner = w;
            break;
        }
    }
    if (!owner && SavedActiveWindow && SavedActiveWindow->isVisible())
        owner = SavedActiveWindow;
    QRect area;
    if (owner) {
        area = owner->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
}

void repaintAndProcessEvents(TfrmWait& form)
{
    form.repaint();
    QCoreApplication::processEvents();
}

} // namespace

TfrmWait::TfrmWait(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ui(std::make_unique<Ui::TfrmWait>()),
      m_tmr(new QTimer(this))
{
    m_ui->setupUi(this);
    // The wait window never decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(ClientWidth, HeightWithoutProgress);
    m_ui->Img->setPixmap(hourglassPicture(devicePixelRatioF()));
    m_ui->ProgressBar->hide();
    m_ui->lbPr->hide();

    m_btCancel = new QPushButton(QStringLiteral("Отменить"), m_ui->bvl);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btCancel->setCursor(Qt::ArrowCursor);
    m_btCancel->hide();
    connect(m_btCancel, &QPushButton::clicked, this, [] {
        if (const std::function<void()> cancel = std::exchange(waitCancel(), nullptr))
            cancel();
    });

    m_tmr->setObjectName(QStringLiteral("tmr"));
    m_tmr->setInterval(TimerInterval);
    m_tmr->setSingleShot(true);
    connect(m_tmr, &QTimer::timeout, this, &TfrmWait::tmrTimer);
}

TfrmWait::~TfrmWait()
{
    if (frmWait == this)
        frmWait = nullptr;
}

QFrame* TfrmWait::bvl() const
{
    return m_ui->bvl;
}

QLabel* TfrmWait::Img() const
{
    return m_ui->Img;
}

QLabel* TfrmWait::lbText() const
{
    return m_ui->lbText;
}

QProgressBar* TfrmWait::ProgressBar() const
{
    return m_ui->ProgressBar;
}

QLabel* TfrmWait::lbPr() const
{
    return m_ui->lbPr;
}

QTimer* TfrmWait::tmr() const
{
    return m_tmr;
}

QPushButton* TfrmWait::btCancel() const
{
    return m_btCancel;
}

void TfrmWait::WaitShow(const QString& text)
{
    ShowWait(text);
    BringWaitToFront();
}

void TfrmWait::WaitText(const QString& text)
{
    SetWaitText(text);
}

void TfrmWait::WaitHide()
{
    HideWait(false);
}

void TfrmWait::SetProgress(int value)
{
    quint8 position = static_cast<quint8>(std::clamp(value, 0, 100));
    StepProgress(position, 0);
}

int TfrmWait::GetProgress() const
{
    return m_ui->ProgressBar->value();
}

void TfrmWait::FormClose(QCloseEvent* event)
{
    // Closing only hides the window; it lives until the program ends.
    event->accept();
}

void TfrmWait::FormDeactivate()
{
    if (!Waiting || !isVisible() || !isEnabled())
        return;
    // Another application got the user's attention: leave it alone.
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return;
    // A modal dialog blocks this window; it cannot take the focus.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this)
        return;
    activateWindow();
}

void TfrmWait::FormKeyDown(QKeyEvent* event)
{
    // Shift+F12 lets the user get rid of the window; the operation goes on. Other modifier keys
    // are not looked at.
    if (event->key() == Qt::Key_F12 && event->modifiers().testFlag(Qt::ShiftModifier)) {
        event->accept();
        Waiting = false;
        close();
        return;
    }
    if (event->key() == Qt::Key_Escape && waitCancel()) {
        event->accept();
        m_btCancel->click();
        return;
    }
    event->ignore();
}

void TfrmWait::FormShow()
{
    m_tmr->stop();
}

void TfrmWait::tmrTimer()
{
    m_tmr->stop();
    if (!isVisible()) {
        centreOnMainWindow(*this);
        // Made topmost before it shows, so that it does not have to be shown twice.
        setStaysOnTop(*this, true);
        show();
        showOnTop(*this);
    }
    repaint();
}

bool TfrmWait::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return result;
}

void TfrmWait::closeEvent(QCloseEvent* event)
{
    FormClose(event);
}

void TfrmWait::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event);
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

void TfrmWait::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

TfrmWait* createWaitWindow()
{
    std::unique_ptr<TfrmWait>& holder = waitWindowHolder();
    if (holder)
        return holder.get();
    holder = std::make_unique<TfrmWait>();
    frmWait = holder.get();
    setHideWaitHook(+[] { HideWait(false); });
    WaitHooks hooks;
    hooks.show = +[](const QString& text) { ShowWait(text); };
    hooks.bringToFront = +[] { BringWaitToFront(); };
    hooks.hide = +[](bool nested) { HideWait(nested); };
    setWaitHooks(hooks);
    // Widgets must go before the application object; its destructor runs the post routines first.
    static bool postRoutineAdded = false;
    if (!postRoutineAdded) {
        qAddPostRoutine(destroyWaitWindow);
        postRoutineAdded = true;
    }
    return frmWait;
}

void destroyWaitWindow()
{
    if (!waitWindowHolder())
        return;
    setHideWaitHook(nullptr);
    setWaitHooks(WaitHooks());
    waitWindowHolder().reset();
    frmWait = nullptr;
}

void ShowWait(const QString& text)
{
    if (!frmWait)
        return;
    rememberActiveWindow();
    ++WaitCount;
    frmWait->lbText()->setText(cutWaitText(text));
    if (!frmWait->isVisible()) {
        Waiting = true;
        frmWait->ProgressBar()->hide();
        frmWait->lbPr()->hide();
        setWaitHeight(*frmWait, TfrmWait::HeightWithoutProgress);
        frmWait->tmr()->start();
    }
}

void BringWaitToFront()
{
    if (!frmWait)
        return;
    rememberActiveWindow();
    showOnTop(*frmWait);
    if (frmWait->tmr()->isActive() && !frmWait->isActiveWindow())
        frmWait->tmrTimer();
}

void SetWaitText(const QString& text)
{
    if (!frmWait)
        return;
    frmWait->lbText()->setText(cutWaitText(text));
    repaintAndProcessEvents(*frmWait);
}

void HideWait(bool nested)
{
    if (!frmWait)
        return;
    WaitCount = nested ? std::max(0, WaitCount - 1) : 0;
    if (WaitCount > 0)
        return;
    frmWait->tmr()->stop();
    Waiting = false;
    waitCancel() = nullptr;
    frmWait->btCancel()->hide();
    // Hidden before it stops being topmost: changing the flag of a hidden window shows nothing.
    frmWait->hide();
    setStaysOnTop(*frmWait, false);
    if (SavedActiveWindow) {
        const QPointer<QWidget> window = std::exchange(SavedActiveWindow, nullptr);
        if (window->isVisible())
            window->activateWindow();
    }
}

void SetWaitCancel(std::function<void()> cancel)
{
    waitCancel() = std::move(cancel);
    if (!frmWait)
        return;
    const bool progress = frmWait->ProgressBar()->isVisible();
    setWaitHeight(*frmWait, progress ? TfrmWait::HeightWithProgress : TfrmWait::HeightWithoutProgress);
}

void StepProgress(quint8& position, quint8 step)
{
    if (!frmWait)
        return;
    position = static_cast<quint8>(std::min(100, position + step));
    QProgressBar* bar = frmWait->ProgressBar();
    QLabel* spinner = frmWait->lbPr();
    bar->setValue(position);
    if (bar->value() != 0) {
        bar->show();
        spinner->show();
        setWaitHeight(*frmWait, TfrmWait::HeightWithProgress);
        if (SpinIndex > 3 || SpinIndex < 0)
            SpinIndex = 0;
        spinner->setText(SpinChars[SpinIndex]);
        ++SpinIndex;
    } else {
        bar->hide();
        spinner->hide();
        setWaitHeight(*frmWait, TfrmWait::HeightWithoutProgress);
    }
    repaintAndProcessEvents(*frmWait);
}

} // namespace arenda
