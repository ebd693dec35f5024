#include "base/Dialogs.h"

#include "base/Secrets.h"
#include "dataset/DatabaseError.h"
#include "dataset/SqlConnection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QQueue>
#include <cstdio>

namespace arenda {

namespace {

struct SeamState
{
    Dialogs* dialogs = nullptr;
    QQueue<Answer> answers;
    QQueue<QString> fileNames;
    QQueue<QString> passwords;
    QStringList passwordPrompts;
    QList<ShownMessage> shown;
    void (*hideWait)() = nullptr;
    WaitHooks wait;
};

SeamState& state()
{
    static SeamState s;
    return s;
}

} // namespace

void setDialogs(Dialogs* dialogs)
{
    state().dialogs = dialogs;
}

Answer showMessage(MessageType type, const QString& text, MessageButtons buttons)
{
    SeamState& s = state();
    s.shown.append({type, text, buttons});
    if (s.shown.size() > 100)
        s.shown.removeFirst(); // the record is for tests; a long-running program keeps only the latest
    if (!s.answers.isEmpty())
        return s.answers.dequeue();
    if (s.dialogs)
        return s.dialogs->message(type, text, buttons);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
}

QString askOpenFileName(const QString& title, const QString& filter)
{
    SeamState& s = state();
    if (!s.fileNames.isEmpty())
        return s.fileNames.dequeue();
    return s.dialogs ? s.dialogs->openFileName(title, filter) : QString();
}

QString askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix)
{
    SeamState& s = state();
    if (!s.fileNames.isEmpty())
        return s.fileNames.dequeue();
    return s.dialogs ? s.dialogs->saveFileName(title, filter, defaultSuffix) : QString();
}

bool askPassword(const QString& text, QString& password)
{
    SeamState& s = state();
    s.passwordPrompts.append(text);
    if (!s.passwords.isEmpty()) {
        const QString answer = s.passwords.dequeue();
        if (answer.isNull())
            return false;
        password = answer;
        return true;
    }
    return s.dialogs && s.dialogs->password(text, password);
}

bool askNewPassword(const QString& text, QString& password)
{
    SeamState& s = state();
    for (;;) {
        s.passwordPrompts.append(text);
        QString first;
        QString repeated;
        if (!s.passwords.isEmpty()) {
            first = s.passwords.dequeue();
            repeated = s.passwords.isEmpty() ? QString() : s.passwords.dequeue();
            if (first.isNull() || repeated.isNull())
                return false;
        } else if (!s.dialogs || !s.dialogs->newPassword(text, first, repeated)) {
            return false;
        }
        const QString problem = newPasswordProblem(first, repeated);
        if (problem.isEmpty()) {
            password = first;
            return true;
        }
        showMessage(MessageType::Warning, problem);
    }
}

void setNextAnswer(Answer answer)
{
    state().answers.enqueue(answer);
}

void setNextFileName(const QString& fileName)
{
    state().fileNames.enqueue(fileName);
}

void setNextPassword(const QString& password)
{
    state().passwords.enqueue(password);
}

QStringList passwordPrompts()
{
    return state().passwordPrompts;
}

QList<ShownMessage> shownMessages()
{
    return state().shown;
}

void clearShownMessages()
{
    state().shown.clear();
    state().answers.clear();
    state().fileNames.clear();
    state().passwords.clear();
    state().passwordPrompts.clear();
}

void runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const SilentAbort&) {
    } catch (const DatabaseError& e) {
        hideWaitCompletely();
        showMessage(MessageType::Error, e.message());
    } catch (const std::exception& e) {
        hideWaitCompletely();
        showMessage(MessageType::Error, QString::fromUtf8(e.what()));
    }
}

void setHideWaitHook(void (*hook)())
{
    state().hideWait = hook;
}

void hideWaitCompletely()
{
    if (state().hideWait)
        state().hideWait();
}

namespace {

// A statement that waits for the server longer than a moment shows the wait window and keeps it
// painted; nothing else runs meanwhile (no input, no timers, no notifications of other desks).
void waitForDatabase(bool waiting)
{
    static bool shown = false;
    if (!waiting) {
        if (shown) {
            shown = false;
            hideWait(true);
        }
        return;
    }
    if (!shown) {
        shown = true;
        showWait(QStringLiteral("Ждите ответа сервера базы данных..."));
        bringWaitToFront();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

} // namespace

void setWaitHooks(const WaitHooks& hooks)
{
    state().wait = hooks;
    SqlConnection::setWaitHook(hooks.show ? SqlConnection::WaitHook(&waitForDatabase) : nullptr);
}

void showWait(const QString& text)
{
    if (state().wait.show)
        state().wait.show(text);
}

void bringWaitToFront()
{
    if (state().wait.bringToFront)
        state().wait.bringToFront();
}

void hideWait(bool nested)
{
    if (state().wait.hide)
        state().wait.hide(nested);
    else if (!nested)
        hideWaitCompletely();
}

} // namespace arenda
