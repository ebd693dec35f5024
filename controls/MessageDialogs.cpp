/*
 * Answers the program's questions with Qt's modal dialogs, each placed over the window
 * dialogParent finds. Every call blocks until the user has answered. The password methods write
 * their output strings only when the user confirms, while the file name methods report a cancel as
 * an empty string. File filters pass through qtFilter first, so callers may use either form.
 */
#include "controls/MessageDialogs.h"

#include "controls/NewPasswordDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>

namespace arenda {

namespace {

QMessageBox::Icon iconOf(MessageType type)
{
    switch (type) {
    case MessageType::Error:
        return QMessageBox::Critical;
    case MessageType::Warning:
        return QMessageBox::Warning;
    case MessageType::Confirmation:
        return QMessageBox::Question;
    case MessageType::Information:
        return QMessageBox::Information;
    }
    // Reached only by a value outside the four named types.
    return QMessageBox::NoIcon;
}

// The window a dialog belongs to: the modal dialog on top, else the active window.
QWidget* dialogParent()
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    // A hidden window is not used as parent; the dialog then stands on its own.
    return parent && parent->isVisible() ? parent : nullptr;
}

} // namespace

Answer WidgetDialogs::message(MessageType type, const QString& text, MessageButtons buttons)
{
    // Texts may break lines with a carriage return alone; a label breaks lines at line feeds.
    QString shown = text;
    // Pairs must go first: replacing lone carriage returns before them would turn one "\r\n" into
    // two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');

    QMessageBox box(iconOf(type), messageTitle(), shown, QMessageBox::NoButton, dialogParent());
    // Without this Qt guesses the format, and a text holding something like "<b>" could be shown
    // as markup.
    box.setTextFormat(Qt::PlainText);
    const bool question = buttons != MessageButtons::Ok;
    if (question) {
        QPushButton* yes = box.addButton(QMessageBox::Yes);
        QPushButton* no = box.addButton(QMessageBox::No);
        yes->setText(QStringLiteral("Да"));
        no->setText(QStringLiteral("Нет"));
        // Enter gives the default button, so only YesNoDefaultNo makes a hasty Enter answer No.
        box.setDefaultButton(buttons == MessageButtons::YesNoDefaultNo ? no : yes);
        // Escape and closing the window count as this button, so dismissing a question answers No.
        box.setEscapeButton(no);
    } else {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        ok->setText(QStringLiteral("OK"));
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        // With no known button clicked, a question counts as refused and a plain message as read.
        return question ? Answer::No : Answer::Ok;
    }
}

QString WidgetDialogs::openFileName(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, QString(), qtFilter(filter));
}

QString WidgetDialogs::saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(dialogParent(), title, QString(), qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The static getSaveFileName takes no default suffix, hence the dialog object. With "txt", a
    // typed "report" comes back as "report.txt".
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool WidgetDialogs::password(const QString& text, QString& password)
{
    bool ok = false;
    const QString typed =
        QInputDialog::getText(dialogParent(), messageTitle(), text, QLineEdit::Password, QString(), &ok);
    // Confirming an empty entry still returns true with an empty password; only a cancel leaves
    // the caller's string alone.
    if (ok)
        password = typed;
    return ok;
}

bool WidgetDialogs::newPassword(const QString& text, QString& password, QString& repeated)
{
    NewPasswordDialog dialog(text, dialogParent());
    dialog.setWindowTitle(messageTitle());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.password();
    repeated = dialog.repeated();
    return true;
}

QString WidgetDialogs::messageTitle()
{
    // Qt falls back to the application name when no display name is set, so the literal appears
    // only if both are empty.
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Аренда") : name;
}

QString WidgetDialogs::qtFilter(const QString& filter)
{
    if (!filter.contains(u'|'))
        return filter;
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts alternate between description and patterns: "Text|*.txt;*.log|All|*.*" has four parts
    // and becomes "Text (*.txt *.log);;All (*.*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        patterns = patterns.split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        // A description without patterns matches every file: "Docs|" becomes "Docs (*)".
        if (patterns.isEmpty())
            patterns = QStringLiteral("*");
        if (description.isEmpty() && i + 1 >= parts.size())
            continue; // a trailing "|"
        // A description that already ends with its patterns is kept as it is: "Text (*.txt)|*.txt"
        // does not become "Text (*.txt) (*.txt)".
        const QString suffix = u'(' + patterns + u')';
        if (description.isEmpty())
            filters.append(suffix);
        else if (description.endsWith(suffix))
            filters.append(description);
        else
            filters.append(description + u' ' + suffix);
    }
    return filters.join(QStringLiteral(";;"));
}

bool installRussianTranslations(QApplication& app)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // installTranslator takes no ownership, so the application becomes the parent and keeps the
    // translator alive. Until here the unique_ptr frees it when loading fails.
    translator.release()->setParent(&app);
    return true;
}

} // namespace arenda
