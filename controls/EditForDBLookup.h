#pragma once

#include <QLineEdit>
#include <functional>

namespace arenda {

// The inner text box of the lookup edit. It hands its owner the keys before its own handling
// (four navigation keys, then every typed character with Escape and Enter) and tells it when it
// loses the keyboard focus (to another control or another window), when the focus enters or
// leaves it within its window, and when a mouse button is pressed in it.
class TEditForDBLookup : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEditForDBLookup(QWidget* parent = nullptr);

    // A navigation key; true when the owner consumed it.
    std::function<bool(QKeyEvent* event)> onKeyDown;
    // A typed character ("\x1b" for Escape, "\r" for Enter, "\b" for Backspace); the owner may
    // change or clear it. True when the owner consumed it.
    std::function<bool(QString& key)> onCharacter;
    // The text box lost the keyboard focus, after its own handling.
    std::function<void()> onExit;
    // The focus entered or left the text box from or to another control of its window.
    std::function<void()> onControlEnter;
    std::function<void()> onControlExit;
    std::function<void()> onMouseDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace arenda
