#pragma once

#include <QApplication>
#include <QStringList>

namespace arenda {

// The application object: an error that escapes an event handler is shown in an error box
// (a silent abort ends the handler quietly) and the event loop goes on.
class ArendaApplication : public QApplication
{
public:
    ArendaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The start-up: settings and password, the data module and OpenDB, then the main window and
// the long-lived windows. When nobody names the database and its default file does not exist,
// the first run offers to create it (offerNewDatabase). Returns false (after one error box, or
// quietly when the user declined or cancelled) when the program must end without a window.
// `appDir` is the program's folder (empty: the folder of the running program).
bool startProgram(const QStringList& arguments, const QString& appDir = QString());
// Frees what startProgram created, in reverse order.
void endProgram();

} // namespace arenda
