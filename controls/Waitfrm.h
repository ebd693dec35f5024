#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <memory>

class QCloseEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace Ui {
class TfrmWait;
}

namespace arenda {

// A small borderless window that asks the user to wait while a long operation runs on the GUI
// thread: a picture, a bold text and, once progress is reported, a bar with a turning spinner.
// While a wait is open it stays on top of the other windows and takes the focus back whenever it
// loses it. One instance, frmWait, serves the whole program; the operations below work on it and
// do nothing while it does not exist.
class TfrmWait : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 242;
    static constexpr int HeightWithoutProgress = 60;
    static constexpr int HeightWithProgress = 75;
    static constexpr int TimerInterval = 300;
    static constexpr int CancelHeight = 32; // added below while the wait can be cancelled

    explicit TfrmWait(QWidget* parent = nullptr);
    ~TfrmWait() override;

    // The window's components.
    QFrame* bvl() const;
    QLabel* Img() const;
    QLabel* lbText() const;
    QProgressBar* ProgressBar() const;
    QLabel* lbPr() const;
    QTimer* tmr() const;
    QPushButton* btCancel() const;

    // Thin wrappers over the operations below (they act on frmWait).
    void WaitShow(const QString& text); // ShowWait, then BringWaitToFront
    void WaitText(const QString& text); // SetWaitText
    void WaitHide();                    // HideWait(false)
    void SetProgress(int value);        // sets the bar to the value, at most 100
    int GetProgress() const;

    // Event handlers.
    void FormClose(QCloseEvent* event);
    void FormDeactivate();
    void FormKeyDown(QKeyEvent* event);
    void FormShow();
    void tmrTimer();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmWait> m_ui;
    QTimer* m_tmr = nullptr;
    QPushButton* m_btCancel = nullptr;
};

// The one wait window of the program; nullptr while it does not exist.
extern TfrmWait* frmWait;

// Creates the hidden wait window (once; later calls return the same window) and lets the dialog
// seam hide it before a message is shown. The window lives until the application object is
// destroyed or destroyWaitWindow is called.
TfrmWait* createWaitWindow();
void destroyWaitWindow();

// State of the wait (changed only by the operations below and the window's handlers).
extern bool Waiting;                        // the window keeps grabbing the focus while set
extern int WaitCount;                       // how many ShowWait calls are open
extern QPointer<QWidget> SavedActiveWindow; // activated again when the wait ends
extern int SpinIndex;                       // position in the spinner characters "|/-\"

// Wait texts are cut to their first 255 bytes of UTF-8 (never inside a character).
constexpr int MaxWaitTextBytes = 255;

// Opens a wait with this text; the window appears after 300 ms unless brought to front before.
void ShowWait(const QString& text);
// Makes the window visible and topmost at once.
void BringWaitToFront();
// Changes the text of a running wait and repaints it at once.
void SetWaitText(const QString& text);
// Ends one wait (nested) or all waits; the window hides when none is left open.
void HideWait(bool nested);
// Lets the open wait be cancelled: the window shows "Отменить" (and Esc does the same), which
// calls cancel once; the wait itself goes on until it is hidden. Ends when the wait is hidden;
// nullptr takes the button away.
void SetWaitCancel(std::function<void()> cancel);
// Advances the progress bar: position += step, at most 100; 0 hides the bar and the spinner.
void StepProgress(quint8& position, quint8 step);

} // namespace arenda
