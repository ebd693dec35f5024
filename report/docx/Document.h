#pragma once

#include "report/docx/DocxError.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace arenda::docx {

// A Word document (.docx) or template (.dotx) held in memory: its first-level tables, their
// cells, replace-all over the main story, and saving as a new file. The main story is the body
// of the main document part with the tables in it; headers, footers, footnotes and text boxes
// are other stories and are left as they are. Tables, rows, columns and cells count from 1.
//
// Every failure throws DocxError with a message for the user; a failed call leaves no file
// behind.
class Document
{
public:
    // Content types of the main part.
    static constexpr const char* DocumentMainType =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    static constexpr const char* TemplateMainType =
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

    // A new document based on the template, as a word processor makes one: the content of the
    // template, the main part typed as a document, and the template attached in the settings by
    // an external relationship to its file URL. The template file is only read.
    static Document fromTemplate(const QString& templatePath);
    // The package at path as it is.
    static Document open(const QString& path);

    Document(Document&& other) noexcept;
    Document& operator=(Document&& other) noexcept;
    ~Document();

    // The tables of the main story in document order; tables nested in cells are not counted.
    int tableCount() const;
    int rowCount(int table) const;
    // The number of grid columns of the table.
    int columnCount(int table) const;

    // Replaces the cell's text: written into its first run, keeping its paragraph and run
    // properties; other runs and paragraphs removed. A tab becomes a tab, a line break ("\n",
    // "\r\n" or "\r") a line break; characters XML cannot hold are dropped.
    void setCellText(int table, int row, int column, const QString& text);
    // The cell's paragraphs joined by "\n".
    QString cellText(int table, int row, int column) const;
    // Adds an empty copy of the row below it (row, cell, paragraph and run properties kept).
    void insertRowBelow(int table, int row);

    // Replaces every occurrence of find in the main story, ignoring case by Unicode rules, also
    // where the text is split over several runs. Each replacement takes the formatting of the run
    // holding the first character of its match. Tabs and line breaks in the replacement become
    // tabs and line breaks; characters XML cannot hold are dropped. Returns the number of
    // replacements.
    int replaceAll(const QString& find, const QString& replacement);
    // Replaces each (find, replacement) pair in turn with the same result as successive replaceAll
    // calls, in one pass over the document. Returns the number of replacements of each pair.
    QList<int> replaceAll(const QList<std::pair<QString, QString>>& replacements);

    // The paragraphs of the main story (body and tables, in document order) joined by "\n".
    QString bodyText() const;

    // Writes the document as a .docx package: to a temporary file in the same folder, renamed
    // over path when complete. A document made from a template refuses to overwrite the template.
    void save(const QString& path) const;

private:
    struct Private;
    explicit Document(std::unique_ptr<Private> d);

    std::unique_ptr<Private> m_d;
};

} // namespace arenda::docx
