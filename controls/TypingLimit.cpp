#include "controls/TypingLimit.h"

#include "dataset/FieldKind.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>

namespace arenda {

namespace {

// A key that QLineEdit turns into typed text (its own rule: printable, formatting or private
// characters, not with Ctrl alone).
bool typesText(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty() || key.matches(QKeySequence::Paste))
        return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    const QChar c = text.at(0);
    return c.isPrint() || c.category() == QChar::Other_Format || c.category() == QChar::Other_PrivateUse ||
           c.isHighSurrogate();
}

// The first characters of a text, never splitting a pair of surrogates.
QString firstCharacters(const QString& text, qsizetype characters)
{
    qsizetype units = 0;
    for (qsizetype n = 0; n < characters && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    return text.left(units);
}

} // namespace

TypingLimit::TypingLimit(QLineEdit* edit) : QObject(edit)
{
    setObjectName(QStringLiteral("typingLimit"));
    edit->installEventFilter(this);
}

void TypingLimit::set(QLineEdit* edit, int characters)
{
    auto* limit = edit->findChild<TypingLimit*>(QStringLiteral("typingLimit"), Qt::FindDirectChildrenOnly);
    if (!limit)
        limit = new TypingLimit(edit);
    limit->m_limit = characters;
}

int TypingLimit::of(const QLineEdit* edit)
{
    const auto* limit =
        edit->findChild<const TypingLimit*>(QStringLiteral("typingLimit"), Qt::FindDirectChildrenOnly);
    return limit ? limit->m_limit : 0;
}

qsizetype TypingLimit::room(const QLineEdit* edit) const
{
    return m_limit - (textLength(edit->text()) - textLength(edit->selectedText()));
}

bool TypingLimit::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit || m_limit <= 0 || m_sending || edit->isReadOnly())
        return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Typing stops at the limit; the key goes no further.
        return typesText(*key) && textLength(key->text()) > room(edit);
    }
    if (event->type() == QEvent::InputMethod) {
        auto* input = static_cast<QInputMethodEvent*>(event);
        const qsizetype fits = std::max<qsizetype>(0, room(edit));
        if (textLength(input->commitString()) <= fits)
            return false;
        // What the input method commits is typed up to the limit, in whole characters.
        QInputMethodEvent cut(input->preeditString(), input->attributes());
        cut.setCommitString(firstCharacters(input->commitString(), fits), input->replacementStart(),
                            input->replacementLength());
        const QScopedValueRollback sending(m_sending, true);
        QCoreApplication::sendEvent(edit, &cut);
        return true;
    }
    return false;
}

} // namespace arenda
