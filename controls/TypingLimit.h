#pragma once

#include <QObject>

class QLineEdit;

namespace arenda {

// Stops typing in a line edit at a number of characters as the store counts them: code points,
// so that an emoji is one character, where QLineEdit's own limit counts UTF-16 units, cuts a
// pasted text without a word and can split a character in two. Only what is typed stops at the
// limit (a key, an input method's text, cut to whole characters); a pasted or dropped text is
// taken whole, and a field then refuses a text over its limit with a message, the text staying
// in the edit for the user to shorten.
class TypingLimit : public QObject
{
public:
    // Sets the edit's limit (0: none), kept by an object the edit owns.
    static void set(QLineEdit* edit, int characters);
    // The limit set on the edit; 0 for none.
    static int of(const QLineEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TypingLimit(QLineEdit* edit);
    // How many characters may still be typed in place of the selection.
    qsizetype room(const QLineEdit* edit) const;

    int m_limit = 0;
    bool m_sending = false; // an input method's text cut to fit is on its way
};

} // namespace arenda
