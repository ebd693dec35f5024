#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <pugixml.hpp>
#include <vector>

// Small Word packages built inside the tests.
namespace docxfixture {

// Namespace declarations of a main document part that holds pictures and text boxes.
extern const char* const DocumentNamespaces;

struct Options
{
    bool isTemplate = false;  // main part typed as a template (.dotx)
    bool withSettings = true; // word/settings.xml and its relationship
    QByteArray settingsBody = "<w:zoom w:percent=\"100\"/>";
    QMap<QString, QByteArray> extraParts; // further parts, stored as given
};

// Writes a package whose body is bodyXml (the content of w:body) to path.
void writePackage(const QString& path, const QByteArray& bodyXml, const Options& options = {});

// A part of a package file.
QByteArray part(const QString& path, const QString& name);

// Parses XML bytes; fails the running test when they are not well-formed.
void load(pugi::xml_document& document, const QByteArray& xml);

// A workbook (.xlsx) as spreadsheet programs lay one out, its parts where `workbookTarget` (as
// the package's relationship names it, "/book/main.xml" or "xl/workbook.xml") and the sheets'
// and shared strings' targets (beside the workbook) say. The workbook's relationships are
// written in the reverse order of its sheets, so that a reader must follow their ids.
struct Workbook
{
    struct Sheet
    {
        QByteArray name;
        QByteArray target; // "worksheets/sheet1.xml"
        QByteArray rows;   // the content of sheetData
    };
    QByteArray workbookTarget = "xl/workbook.xml";
    std::vector<Sheet> sheets;
    QByteArray sharedTarget = "sharedStrings.xml";
    QByteArray shared; // the content of sst: <si> items
};
void writeWorkbook(const QString& path, const Workbook& book);

// A 5 x 2 table: a bold heading row and an empty row with right-aligned money cells.
QByteArray toolsTable();

} // namespace docxfixture
