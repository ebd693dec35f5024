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
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_pause->interval() > 0)
            m_pause->start();
    });
    // The clear button, too.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) {
        if (now.isEmpty() && !hasFocus()) {
            m_pause->stop();
            emit cleared();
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
