#include "report/TRDM.h"

#include "base/Dialogs.h"
#include "base/ProgramPaths.h"
#include "base/Secrets.h"
#include "base/Settings.h"
#include "data/TDM.h"
#include "data/rstr.h"
#include "report/AgreementFiller.h"
#include "report/AgreementTexts.h"
#include "report/NoDataError.h"
#include "report/PrivateFiles.h"
#include "report/ReceiptFiller.h"
#include "report/docx/DocxError.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace arenda {

TRDM* RDM = nullptr;

namespace {

// Hides the wait window however the print ends.
class WaitShown
{
public:
    explicit WaitShown(const QString& text)
    {
        showWait(text);
        bringWaitToFront();
    }
    ~WaitShown() { hide(); }
    WaitShown(const WaitShown&) = delete;
    WaitShown& operator=(const WaitShown&) = delete;
    // The flag makes a second call harmless: the print hides the window early, before a message
    // appears, and the destructor calls this again.
    void hide()
    {
        if (m_shown) {
            m_shown = false;
            hideWait(false);
        }
    }

private:
    bool m_shown = true;
};

} // namespace

TRDM::TRDM() = default;
TRDM::~TRDM() = default;

QString TRDM::documentsFolder() const
{
    if (!m_documentsFolder.isEmpty())
        return m_documentsFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Договоры"));
}

QString TRDM::freePath(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    QString path = dir.filePath(fileName);
    for (int n = 2; pathTaken(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return path;
}

QString TRDM::noApplicationMessage(const QString& path)
{
    return QStringLiteral("Документ не открыт: не найдено приложение, которое открывает документы .docx.") +
           QStringLiteral("\n\r") + QStringLiteral("Документ сохранён: ") + QDir::toNativeSeparators(path);
}

bool TRDM::openDocument(const QString& path) const
{
    if (m_opener)
        return m_opener(path);
    // The desktop's opener is started here rather than by QDesktopServices, so that it gets an
    // environment without the password variables (and so does the word processor it starts).
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // Watched until it ends: it ends with an error when no application opens the document. A
    // word processor it starts outlives it, and the program.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({path});
    process->setProcessEnvironment(childProcessEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(
        process, &QProcess::finished, process, [process, path](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && exitCode != 0)
                runHandler([&path] { showMessage(MessageType::Warning, noApplicationMessage(path)); });
        });
    process->start();
    if (process->waitForStarted())
        return true;
    process->deleteLater();
    return false;
}

void TRDM::PrintAgreement()
{
    m_lastDocumentPath.clear();
    WaitShown wait(rstr::rs012());

    AgreementFiller filler(DM->DB);
    Dataset& agreements = DM->qrRntAgrLst;
    const QVariant key = agreements.isActive() && !agreements.isEmpty()
                             ? agreements.fieldByName(QStringLiteral("RntAgrID"))->value()
                             : QVariant();
    try {
        filler.read(key);
    } catch (const NoDataError& error) {
        wait.hide();
        showMessage(MessageType::Warning, error.message());
        return;
    }

    saveAndOpen(
        [&filler] {
            try {
                return filler.fill(templatePath(settings().AppDir));
            } catch (...) {
                filler.close();
                throw;
            }
        },
        AgreementTexts::documentFileName(filler.number(), filler.date()), [&wait] { wait.hide(); });
}

void TRDM::PrintReceipt(const AgreementReturn& ret, const AgreementReturn::Totals& totals)
{
    m_lastDocumentPath.clear();
    WaitShown wait(rstr::rs012());
    const ReceiptFiller filler(ret, totals);
    saveAndOpen(
        [&filler] {
            return filler.fill(templatePath(settings().AppDir, QLatin1String(ReceiptTemplateFileName)));
        },
        ReceiptFiller::fileName(ret.number(), ret.moment()), [&wait] { wait.hide(); });
}

void TRDM::saveAndOpen(const std::function<docx::Document()>& fill, const QString& fileName,
                       const std::function<void()>& hideWait)
{
    QString path;
    try {
        const docx::Document document = fill();
        const QString folder = documentsFolder();
        const PrivateFiles privateFiles;
        if (!QDir().mkpath(folder))
            throw docx::DocxError(
                QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
        path = freePath(folder, fileName);
        document.save(path);
    } catch (const docx::DocxError& error) {
        hideWait();
        showMessage(MessageType::Error, rstr::rs020() + error.message());
        return;
    }
    m_lastDocumentPath = path;
    hideWait();
    if (!openDocument(path)) {
        showMessage(MessageType::Error, QStringLiteral("Не удалось открыть документ в текстовом редакторе.") +
                                            QStringLiteral("\n\r") + QStringLiteral("Документ сохранён: ") +
                                            QDir::toNativeSeparators(path));
    }
}

} // namespace arenda
