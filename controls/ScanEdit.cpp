#include "controls/ScanEdit.h"

#include <QKeyEvent>
#include <QTimer>

namespace arenda {

ScanEdit::ScanEdit(QWidget* parent) : QLineEdit(parent), m_pause(new QTimer(this))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(700);
    setClearButtonEnabled(true);
    connect(m_pause, &QTimer::timeout, this, [this] { emit paused(text()); });
    // A text typed starts the pause anew; emptied by the user (the clear button, which tells it
    // as an edit whether the field has the focus or not, or the last letter rubbed out) the
    // field is cleared, and no pause follows.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& now) {
        if (now.isEmpty()) {
            m_pause->stop();
            emit cleared();
        } else if (m_pause->interval() > 0) {
            m_pause->start();
        }
    });
}

void ScanEdit::setPauseMs(int ms)
{
    m_pause->setInterval(ms);
    if (ms <= 0)
        m_pause->stop();
}

int ScanEdit::pauseMs() const
{
    return m_pause->interval();
}

void ScanEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        m_pause->stop();
        event->accept();
        const QString typed = text();
        selectAll();
        emit scanned(typed);
        return;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && !text().isEmpty()) {
        m_pause->stop();
        event->accept();
        clear();
        emit cleared();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace arenda
