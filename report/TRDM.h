#pragma once

#include "data/AgreementReturn.h"
#include "report/docx/Document.h"

#include <QString>
#include <functional>

namespace arenda {

// The report module: prints the current agreement. The filled document is saved as a new file
// in the user's documents folder, subfolder "Договоры", and opened with the desktop's default
// application.
class TRDM
{
public:
    // Opens a saved document; false when no application could open it. The desktop's opener
    // tells later, when it ends, that it found no application: a message then names the file.
    using DocumentOpener = std::function<bool(const QString& path)>;

    TRDM();
    ~TRDM();
    TRDM(const TRDM&) = delete;
    TRDM& operator=(const TRDM&) = delete;

    // Prints the agreement whose RntAgrID is current in DM->qrRntAgrLst. The caller posts
    // pending edits first so that a new agreement has its key.
    void PrintAgreement();
    // Prints the receipt of a return just written (its figures as written) from ret.dotx into
    // the same folder, as the agreement is printed.
    void PrintReceipt(const AgreementReturn& ret, const AgreementReturn::Totals& totals);

    // The folder the documents are saved in: the user's documents folder + "Договоры" unless
    // set (empty text: back to that).
    QString documentsFolder() const;
    void setDocumentsFolder(const QString& folder) { m_documentsFolder = folder; }
    // Test hook: replaces the desktop's opener (empty function: back to it).
    void setDocumentOpener(DocumentOpener opener) { m_opener = std::move(opener); }
    // The file the last print saved; empty before and when it saved none.
    QString lastDocumentPath() const { return m_lastDocumentPath; }
    // What the program says when the desktop's opener finds no application for the document.
    static QString noApplicationMessage(const QString& path);

    // A path in folder for fileName that names no existing file: fileName itself, or with
    // " (2)", " (3)"… before its suffix.
    static QString freePath(const QString& folder, const QString& fileName);

    // Opens a saved file (a document, the tools' labels) as a printed agreement is opened: with
    // the desktop's default application, or the test hook's opener; false when none could.
    bool openDocument(const QString& path) const;
    // Fills a document by `fill` and saves it as a new file under the name given, then opens it;
    // every failure is told to the user, after the wait window is hidden.
    void saveAndOpen(const std::function<docx::Document()>& fill, const QString& fileName,
                     const std::function<void()>& hideWait);

private:
    QString m_documentsFolder;
    DocumentOpener m_opener;
    QString m_lastDocumentPath;
};

// The one report module of the running program.
extern TRDM* RDM;

} // namespace arenda
