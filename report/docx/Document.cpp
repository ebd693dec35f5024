/*
 * Loads a Word package, edits its main part as an XML tree and writes it out as a new file.
 * Loading parses the main part once and collects its tables; the later cell, row and replacement
 * calls change that tree in place, and save() serializes it into a copy of the package. A document
 * made from a template also gets a document content type and a settings entry pointing back to the
 * template. Replacements share a cached list of paragraphs, which the other edits of the body must
 * invalidate.
 */
#include "report/docx/Document.h"

#include "report/docx/ContentTypes.h"
#include "report/docx/Package.h"
#include "report/docx/ParagraphText.h"
#include "report/docx/Relationships.h"
#include "report/docx/Table.h"
#include "report/docx/WordXml.h"
#include "report/docx/XmlPart.h"

#include <QFileInfo>
#include <QUrl>

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace arenda::docx {

using wordxml::is;

namespace {

constexpr const char* SettingsType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr const char* SettingsRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
constexpr const char* AttachedTemplateRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate";

// The settings that precede w:attachedTemplate in the order the schema prescribes.
constexpr std::string_view SettingsBeforeAttachedTemplate[] = {
    "w:writeProtection",
    "w:view",
    "w:zoom",
    "w:removePersonalInformation",
    "w:removeDateAndTime",
    "w:doNotDisplayPageBoundaries",
    "w:displayBackgroundShape",
    "w:printPostScriptOverText",
    "w:printFractionalCharacterWidth",
    "w:printFormsData",
    "w:embedTrueTypeFonts",
    "w:embedSystemFonts",
    "w:saveSubsetFonts",
    "w:saveFormsData",
    "w:mirrorMargins",
    "w:alignBordersAndEdges",
    "w:bordersDoNotSurroundHeader",
    "w:bordersDoNotSurroundFooter",
    "w:gutterAtTop",
    "w:hideSpellingErrors",
    "w:hideGrammaticalErrors",
    "w:activeWritingStyle",
    "w:proofState",
    "w:formsDesign",
};

// The position within the list does not matter here, just whether the name is in it.
bool precedesAttachedTemplate(std::string_view name)
{
    for (std::string_view before : SettingsBeforeAttachedTemplate) {
        if (name == before)
            return true;
    }
    return false;
}

// Keeps the trailing slash so that a file name can be appended directly: "word/document.xml" gives
// "word/", and a part at the top level gives an empty text.
QString folderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// The prefix bound to the relationships namespace on the element, declaring "r" when none is.
QByteArray relationshipsPrefix(pugi::xml_node root)
{
    // Goes by the namespace, not the prefix, because a file may bind it to another name. With
    // "xmlns:rel" the result is "rel", the part after the six characters of "xmlns:".
    for (pugi::xml_attribute attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        if (name.starts_with("xmlns:") &&
            std::string_view(attribute.value()) == wordxml::RelationshipsNamespace)
            return QByteArray(name.substr(6).data(), static_cast<qsizetype>(name.size() - 6));
    }
    QByteArray prefix = "r";
    // "r" may already stand for another namespace on this element; then r1, r2 and so on are tried
    // until one is unused.
    for (int n = 1; root.attribute(QByteArray("xmlns:" + prefix).constData()); ++n)
        prefix = "r" + QByteArray::number(n);
    root.append_attribute(QByteArray("xmlns:" + prefix).constData())
        .set_value(wordxml::RelationshipsNamespace);
    return prefix;
}

// Builds the smallest settings part: a declaration and an empty root. Both namespaces are declared
// at once, so relationshipsPrefix finds "r" on it and adds nothing.
void newSettings(pugi::xml_document& settings)
{
    pugi::xml_node declaration = settings.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("yes");
    pugi::xml_node root = settings.append_child("w:settings");
    root.append_attribute("xmlns:w").set_value(wordxml::MainNamespace);
    root.append_attribute("xmlns:r").set_value(wordxml::RelationshipsNamespace);
}

// Attaches the template in the settings through the settings' relationship with this id.
void setAttachedTemplate(pugi::xml_document& settings, Relationships& relationships, const QString& url)
{
    pugi::xml_node root = settings.document_element();
    const QByteArray idName = QByteArray(relationshipsPrefix(root) + ":id");
    pugi::xml_node attached = root.child("w:attachedTemplate");
    if (!attached) {
        // Finds the last child that must stand before the new element. With w:zoom followed by
        // w:defaultTabStop the element goes between them; with no such child it becomes the first.
        // A place elsewhere would break the order of the schema.
        pugi::xml_node lastBefore;
        for (pugi::xml_node child : root.children()) {
            if (child.type() == pugi::node_element && precedesAttachedTemplate(child.name()))
                lastBefore = child;
        }
        attached = lastBefore ? root.insert_child_after("w:attachedTemplate", lastBefore)
                              : root.prepend_child("w:attachedTemplate");
    }
    const QString oldId = QString::fromUtf8(attached.attribute(idName.constData()).value());
    // An existing relationship is pointed at the new template under its old id. A new one is added
    // when the element has no id or setTarget does not accept it.
    QString id = oldId;
    if (id.isEmpty() || !relationships.setTarget(id, url, true))
        id = relationships.add(QString::fromLatin1(AttachedTemplateRelationship), url, true);
    pugi::xml_attribute attribute = attached.attribute(idName.constData());
    if (!attribute)
        attribute = attached.append_attribute(idName.constData());
    attribute.set_value(id.toUtf8().constData());
}

} // namespace

// The state behind a Document. The body, the tables and the cached paragraphs refer to nodes owned
// by xml, so they are valid only as long as that tree lives. Moving a Document moves just the
// pointer to this struct, which leaves those references intact.
struct Document::Private
{
    Package package;
    QString mainPart;
    QString templatePath; // absolute path of the template the document was made from
    pugi::xml_document xml;
    pugi::xml_node body;
    std::vector<Table> tables;
    // Kept above the docPr ids found while loading, so that new drawings can get ids not yet in
    // use.
    unsigned nextDrawingId = 1;
    // A reader reused from paragraph to paragraph, and mutable so that const methods can use it.
    // It holds what was read last, so const calls on one document still must not run at the same
    // time.
    mutable ParagraphText paragraph;
    // The main story's paragraphs with their text as searched, kept between replacements so that
    // a series of them walks the tree once. Any other edit of the body drops it.
    struct StoryParagraph
    {
        pugi::xml_node node;
        QString text;
    };
    std::vector<StoryParagraph> story;
    // While false, the next replacement rebuilds the list. An edit that changes nodes or text must
    // clear it, or replacements would work on outdated text or nodes.
    bool storyValid = false;

    static std::unique_ptr<Private> load(const QString& path, bool isTemplate);
    void attachTemplate(const QString& path);

    Table& table(int index);
    const Table& table(int index) const;
    pugi::xml_node cell(int table, int row, int column) const;
    template <class F> void forEachParagraph(pugi::xml_node root, F&& f) const;
    QList<int> replace(const QList<std::pair<QString, QString>>& pairs);
};

// Checks the file from the outside in: the file, the package, the main part, its root element and
// its body. A failure throws before a Document exists. The isTemplate flag changes just the
// wording of the message for a missing file.
std::unique_ptr<Document::Private> Document::Private::load(const QString& path, bool isTemplate)
{
    if (!QFileInfo(path).isFile()) {
        throw DocxError(isTemplate ? QStringLiteral("Файл шаблона не найден: %1").arg(path)
                                   : QStringLiteral("Файл документа не найден: %1").arg(path));
    }
    auto d = std::make_unique<Private>();
    d->package = Package::read(path);

    const Relationships packageRelationships(d->package, QString());
    // The package's own relationship names the main part; the usual path is the fallback when that
    // is absent or leads to no part.
    d->mainPart = packageRelationships.targetPart(QStringLiteral("/officeDocument"));
    if (d->mainPart.isEmpty() || !d->package.contains(d->mainPart))
        d->mainPart = QStringLiteral("word/document.xml");
    if (!d->package.contains(d->mainPart))
        throw DocxError(QStringLiteral("В документе нет основной части: %1").arg(path));

    xmlpart::parse(d->xml, d->package.part(d->mainPart), d->mainPart, path);
    const pugi::xml_node root = d->xml.document_element();
    // Both the transitional and the strict namespace are accepted, but they must be bound to the
    // prefix "w", because elements are looked up by their prefixed names.
    const std::string_view ns = root.attribute("xmlns:w").value();
    if (!is(root, "w:document") || (ns != wordxml::MainNamespace && ns != wordxml::StrictMainNamespace))
        throw DocxError(
            QStringLiteral("Часть %1 файла %2 не является документом Word").arg(d->mainPart, path));
    d->body = root.child("w:body");
    if (!d->body)
        throw DocxError(QStringLiteral("В части %1 файла %2 нет тела документа").arg(d->mainPart, path));

    // The order of collection gives the tables their numbers, which callers count from 1.
    wordxml::forEachContentChild(d->body, "w:tbl",
                                 [&](pugi::xml_node table) { d->tables.emplace_back(table); });
    wordxml::walk(root, [&](pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return false;
        // Ids 3 and 7 lead to 8. A missing or unreadable id counts as 0, so the result never falls
        // below 1.
        if (std::string_view(wordxml::localName(node)) == "docPr")
            d->nextDrawingId = std::max(d->nextDrawingId, node.attribute("id").as_uint() + 1);
        return true;
    });
    return d;
}

// Turns the loaded template into a document that refers to it. The main part gets the document
// type, then the settings part is found or created, linked to the template and written back
// together with its relationships.
void Document::Private::attachTemplate(const QString& path)
{
    templatePath = QFileInfo(path).absoluteFilePath();

    // Changed in memory first and stored at the end, because a newly created settings part needs
    // its own override in the same tree.
    ContentTypes types(package);
    types.setOverride(mainPart, QString::fromLatin1(DocumentMainType));

    Relationships documentRelationships(package, mainPart);
    QString settingsPart = documentRelationships.targetPart(QStringLiteral("/settings"));
    pugi::xml_document settings;
    // There are three cases: the settings exist and are parsed; a relationship names a part that
    // is absent, which is then created under that name; or there is no relationship, and both are
    // created.
    if (!settingsPart.isEmpty() && package.contains(settingsPart)) {
        xmlpart::parse(settings, package.part(settingsPart), settingsPart, package.path());
    } else {
        if (settingsPart.isEmpty()) {
            // The part name is complete, such as "word/settings.xml", while the relationship
            // target is relative to the main part's folder and so holds just the file name.
            settingsPart = folderOf(mainPart) + QStringLiteral("settings.xml");
            documentRelationships.add(QString::fromLatin1(SettingsRelationship),
                                      QStringLiteral("settings.xml"), false);
            documentRelationships.store(package);
        }
        newSettings(settings);
        types.setOverride(settingsPart, QString::fromLatin1(SettingsType));
    }
    if (!is(settings.document_element(), "w:settings"))
        throw DocxError(QStringLiteral("Часть %1 файла %2 не является настройками документа Word")
                            .arg(settingsPart, package.path()));

    // The template link belongs to the settings part, not to the main part, so its relationships
    // are read once the name of that part is settled.
    Relationships settingsRelationships(package, settingsPart);
    setAttachedTemplate(settings, settingsRelationships,
                        QUrl::fromLocalFile(templatePath).toString(QUrl::FullyEncoded));

    settingsRelationships.store(package);
    package.setPart(settingsPart, xmlpart::serialize(settings));
    types.store(package);
}

Table& Document::Private::table(int index)
{
    // Shares the range check with the const overload. Casting the const away is allowed because
    // this overload is called on a non-const object.
    return const_cast<Table&>(std::as_const(*this).table(index));
}

const Table& Document::Private::table(int index) const
{
    // Numbers run from 1 to the count, so 0 is refused as well; the vector index is one less.
    if (index < 1 || index > static_cast<int>(tables.size()))
        throw DocxError(QStringLiteral("В документе нет таблицы %1 (таблиц в документе: %2)")
                            .arg(index)
                            .arg(tables.size()));
    return tables[static_cast<size_t>(index - 1)];
}

pugi::xml_node Document::Private::cell(int tableIndex, int row, int column) const
{
    const Table& t = table(tableIndex);
    // The row is checked before the cell, since both the lookup and the cell count in the second
    // message need an existing row.
    if (row < 1 || row > t.rowCount())
        throw DocxError(QStringLiteral("В таблице %1 нет строки %2 (строк в таблице: %3)")
                            .arg(tableIndex)
                            .arg(row)
                            .arg(t.rowCount()));
    const pugi::xml_node node = t.cell(row, column);
    if (!node)
        throw DocxError(QStringLiteral("В строке %1 таблицы %2 нет ячейки %3 (ячеек в строке: %4)")
                            .arg(row)
                            .arg(tableIndex)
                            .arg(column)
                            .arg(t.cellCount(row)));
    return node;
}

// Calls f for each paragraph of the story under root, in document order, text boxes excluded.
template <class F> void Document::Private::forEachParagraph(pugi::xml_node root, F&& f) const
{
    wordxml::walk(root, [&](pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return false;
        // Returning false keeps the walk out of the paragraph, so paragraphs of a text box
        // anchored inside it are not visited. The test below covers text boxes met outside a
        // paragraph.
        if (is(node, "w:p")) {
            f(node);
            return false;
        }
        return !is(node, "w:txbxContent");
    });
}

Document::Document(std::unique_ptr<Private> d) : m_d(std::move(d)) {}
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;
// The destructor and the moves are defined here, where Private is complete, because the unique_ptr
// must be able to delete it.
Document::~Document() = default;

Document Document::fromTemplate(const QString& templatePath)
{
    auto d = Private::load(templatePath, true);
    d->attachTemplate(templatePath);
    return Document(std::move(d));
}

Document Document::open(const QString& path)
{
    // Leaves templatePath empty, so a document opened this way may be saved over its own file.
    return Document(Private::load(path, false));
}

int Document::tableCount() const
{
    return static_cast<int>(m_d->tables.size());
}

int Document::rowCount(int table) const
{
    return m_d->table(table).rowCount();
}

int Document::columnCount(int table) const
{
    return m_d->table(table).columnCount();
}

void Document::setCellText(int table, int row, int column, const QString& text)
{
    // The lookup comes first: when it throws, nothing has changed and the cached paragraphs stay
    // usable.
    const pugi::xml_node cell = m_d->cell(table, row, column);
    m_d->storyValid = false;
    Table::setCellText(cell, wordxml::sanitized(text));
}

QString Document::cellText(int table, int row, int column) const
{
    QStringList paragraphs;
    m_d->forEachParagraph(m_d->cell(table, row, column), [&](pugi::xml_node node) {
        m_d->paragraph.read(node);
        paragraphs.append(m_d->paragraph.plainText());
    });
    return paragraphs.join(u'\n');
}

void Document::insertRowBelow(int table, int row)
{
    Table& t = m_d->table(table);
    // Checked before the cache is dropped, so a wrong row number leaves the document and its cache
    // untouched.
    if (row < 1 || row > t.rowCount())
        throw DocxError(QStringLiteral("В таблице %1 нет строки %2 (строк в таблице: %3)")
                            .arg(table)
                            .arg(row)
                            .arg(t.rowCount()));
    m_d->storyValid = false;
    t.insertRowBelow(row, m_d->nextDrawingId);
}

int Document::replaceAll(const QString& find, const QString& replacement)
{
    // A list of one pair yields a list of one count, so taking the first element is always
    // possible.
    return m_d->replace({{find, wordxml::sanitized(replacement)}}).constFirst();
}

QList<int> Document::replaceAll(const QList<std::pair<QString, QString>>& replacements)
{
    QList<std::pair<QString, QString>> pairs;
    pairs.reserve(replacements.size());
    // The replacement texts are sanitized before they enter the XML; the search texts are passed
    // on as given.
    for (const auto& [find, replacement] : replacements)
        pairs.append({find, wordxml::sanitized(replacement)});
    return m_d->replace(pairs);
}

// Each paragraph changes on its own, so applying every pair to one paragraph before going on to
// the next gives what whole-document passes in the same order give.
QList<int> Document::Private::replace(const QList<std::pair<QString, QString>>& pairs)
{
    // The nodes and their text stay valid through replacements because the loop below refreshes
    // the text it changes; a rebuild is needed only after another kind of edit.
    if (!storyValid) {
        story.clear();
        forEachParagraph(body, [&](pugi::xml_node node) {
            paragraph.read(node);
            story.push_back({node, paragraph.text()});
        });
        storyValid = true;
    }
    QList<int> counts(pairs.size(), 0);
    QList<QChar> anchors;
    // Worked out once per pair, so that the quick test below does not repeat it for each
    // paragraph.
    for (const auto& pair : pairs)
        anchors.append(ParagraphText::anchorOf(pair.first));
    for (StoryParagraph& entry : story) {
        bool current = false; // whether paragraph holds this entry's runs as they are now
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            // A cheap test on the cached text that spares reading the paragraph's runs. Passing it
            // does not promise a match, so the count may still grow by zero.
            if (!ParagraphText::mayMatch(entry.text, pairs[i].first, anchors[i]))
                continue;
            if (!current)
                paragraph.read(entry.node);
            counts[i] += paragraph.replaceAll(pairs[i].first, pairs[i].second);
            // The replacement may have changed the runs, so they are read again and the cached
            // text follows. Later pairs therefore see earlier results: with x to y and then y to
            // z, a paragraph "x" ends as "z" and both counts are 1.
            paragraph.read(entry.node);
            entry.text = paragraph.text();
            current = true;
        }
    }
    return counts;
}

QString Document::bodyText() const
{
    // Takes the paragraphs from the tree as it stands, so earlier edits are included, and joins
    // them with line breaks; text boxes are left out.
    QStringList paragraphs;
    m_d->forEachParagraph(m_d->body, [&](pugi::xml_node node) {
        m_d->paragraph.read(node);
        paragraphs.append(m_d->paragraph.plainText());
    });
    return paragraphs.join(u'\n');
}

void Document::save(const QString& path) const
{
    if (!m_d->templatePath.isEmpty()) {
        const QFileInfo target(path);
        const QFileInfo source(m_d->templatePath);
        // For an existing target the canonical paths are compared, so a link to the template is
        // recognized too. A file that does not exist has an empty canonical path, hence the
        // absolute paths in that case.
        const bool same = target.exists() ? target.canonicalFilePath() == source.canonicalFilePath()
                                          : target.absoluteFilePath() == source.absoluteFilePath();
        if (same)
            throw DocxError(QStringLiteral("Документ нельзя записать поверх шаблона: %1").arg(path));
    }
    // Works on a copy, so the method stays const and can be called again after further edits; the
    // held package keeps the main part as it was loaded.
    Package package = m_d->package;
    package.setPart(m_d->mainPart, xmlpart::serialize(m_d->xml));
    package.write(path);
}

} // namespace arenda::docx
