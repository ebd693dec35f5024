#include "controls/EditForDBLookup.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace arenda {

namespace {

// The character a key gives, as the old platform passed it on: Escape, Enter and Backspace as
// control characters, printable text as it is; nothing for other keys and shortcuts.
QString characterOf(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QString();
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() ? text : QString();
}

bool windowChange(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

} // namespace

TEditForDBLookup::TEditForDBLookup(QWidget* parent) : QLineEdit(parent) {}

void TEditForDBLookup::keyPressEvent(QKeyEvent* event)
{
    if (onKeyDown && onKeyDown(event)) {
        event->accept();
        return;
    }
    const QString character = characterOf(event);
    if (character.isEmpty() || !onCharacter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString key = character;
    if (onCharacter(key) || key.isEmpty()) {
        event->accept();
        return;
    }
    if (key == character) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The owner gave another character: the text box takes that one instead.
    const int code = key.size() == 1 ? int(key.at(0).toUpper().unicode()) : int(Qt::Key_unknown);
    QKeyEvent changed(event->type(), code, event->modifiers(), key);
    QLineEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

void TEditForDBLookup::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!windowChange(event) && onControlEnter)
        onControlEnter();
}

void TEditForDBLookup::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!windowChange(event) && onControlExit)
        onControlExit();
    if (onExit)
        onExit();
}

void TEditForDBLookup::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (onMouseDown)
        onMouseDown();
}

} // namespace arenda
