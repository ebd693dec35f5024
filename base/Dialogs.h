#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace arenda {

// The one seam through which the program asks the user something: message boxes and file
// dialogs. The widget layer installs the real dialogs; tests queue answers instead.
enum class MessageType
{
    Error,
    Warning,
    Confirmation,
    Information
};
enum class MessageButtons
{
    Ok,
    YesNo,
    YesNoDefaultNo // a question whose safe answer is No: Enter answers No
};
enum class Answer
{
    Ok,
    Yes,
    No,
    Cancel
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    virtual Answer message(MessageType type, const QString& text, MessageButtons buttons) = 0;
    // Empty text when the user cancels.
    virtual QString openFileName(const QString& title, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    // Asks for a password in a masked prompt headed by text; false when the user cancels.
    virtual bool password(const QString& text, QString& password)
    {
        (void)text;
        (void)password;
        return false;
    }
    // Asks for a new password in two masked fields (the password and its repetition) headed by
    // text; false when the user cancels.
    virtual bool newPassword(const QString& text, QString& password, QString& repeated)
    {
        (void)text;
        (void)password;
        (void)repeated;
        return false;
    }
};

// Installs the dialogs the program shows (not owned; nullptr for none).
void setDialogs(Dialogs* dialogs);

// Shows a message box and returns the answer. With no dialogs installed and no queued answer,
// the message goes to standard error and the answer is Ok for an OK box and No for a question.
Answer showMessage(MessageType type, const QString& text, MessageButtons buttons = MessageButtons::Ok);
QString askOpenFileName(const QString& title, const QString& filter);
QString askSaveFileName(const QString& title, const QString& filter, const QString& defaultSuffix);
// Asks for a password in a masked prompt; false when the user cancels (or nobody can answer).
bool askPassword(const QString& text, QString& password);

// Asks for a new password typed twice until the two agree and are not empty (newPasswordProblem
// is shown as a warning otherwise); false when the user cancels (or nobody can answer).
bool askNewPassword(const QString& text, QString& password);

// Test hooks: the next message box returns this answer without being shown; the next file
// dialog returns this name. Every message asked for is recorded.
void setNextAnswer(Answer answer);
void setNextFileName(const QString& fileName);
// Test hook: the next password prompt is answered with this text; a null text cancels it. A
// new password takes two answers, the password and its repetition. The prompts' texts are
// recorded.
void setNextPassword(const QString& password);
QStringList passwordPrompts();
struct ShownMessage
{
    MessageType type;
    QString text;
    MessageButtons buttons;
};
QList<ShownMessage> shownMessages();
// Forgets the recorded messages and prompts and the queued answers.
void clearShownMessages();

// Runs an event handler as the application's default error handler would: a silent abort ends
// it quietly; any other error hides the wait window and is shown in an error box.
void runHandler(const std::function<void()>& handler);

// Hides the wait window completely before a message is shown (installed by the widget layer).
void setHideWaitHook(void (*hook)());
void hideWaitCompletely();

// The wait window's operations for layers without widgets (installed by the widget layer;
// without it they do nothing). While they are installed, a statement that waits for the
// database server longer than a moment shows the wait window "Ждите ответа сервера базы
// данных..." until it ends (SqlConnection::setWaitHook).
struct WaitHooks
{
    void (*show)(const QString& text) = nullptr;
    void (*bringToFront)() = nullptr;
    void (*hide)(bool nested) = nullptr;
};
void setWaitHooks(const WaitHooks& hooks);
void showWait(const QString& text);
void bringWaitToFront();
void hideWait(bool nested);

} // namespace arenda
