#pragma once

#include "base/Dialogs.h"

#include <QString>

class QApplication;

namespace arenda {

// The message boxes and file dialogs the program shows: installed into the dialog seam at start
// with setDialogs. Messages go to Qt's message box with the icon of their type and the buttons
// "OK" or "Да" and "Нет"; file names are asked in Qt's file dialogs.
class WidgetDialogs : public Dialogs
{
public:
    Answer message(MessageType type, const QString& text, MessageButtons buttons) override;
    QString openFileName(const QString& title, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    bool password(const QString& text, QString& password) override;
    bool newPassword(const QString& text, QString& password, QString& repeated) override;

    // The title of every message box: the application's display name, or "Аренда" without one.
    static QString messageTitle();
    // Turns a filter of "Description|*.ext;*.ext2|..." pairs into Qt's "Description (*.ext *.ext2);;...".
    // A filter without "|" is taken as Qt's form already.
    static QString qtFilter(const QString& filter);
};

// Loads Qt's own Russian translation (qtbase_ru) so that Qt's dialogs and buttons speak Russian.
// Returns false when the translation is not installed.
bool installRussianTranslations(QApplication& app);

} // namespace arenda
