/*
 * Flattens a paragraph into one string, m_text, and a list of atoms that tie each stretch of it to
 * the XML node it came from. A search runs on the string alone; matches are then mapped back
 * through the atoms, and only the nodes they touch are rewritten. read() must come before
 * replaceAll(), which removes nodes that m_atoms still refers to, so each further replacement
 * needs a fresh read.
 */
#include "report/docx/ParagraphText.h"

#include "report/docx/WordXml.h"

#include <string_view>

namespace arenda::docx {

using wordxml::is;

namespace {

// Stands in the joined text for an object that no match may cross.
constexpr char16_t Barrier = 0xFFFC;

// Paragraph-level elements whose runs belong to the paragraph's text.
bool isRunContainer(std::string_view name)
{
    return name == "w:hyperlink" || name == "w:sdt" || name == "w:sdtContent" || name == "w:smartTag" ||
           name == "w:customXml" || name == "w:ins" || name == "w:moveTo" || name == "w:fldSimple" ||
           name == "w:dir" || name == "w:bdo";
}

// Paragraph-level elements that hold no visible text: properties, deleted revisions, text boxes
// and the zero-width marks (spell-check, bookmarks, comments, permissions, revision ranges).
bool isSkipped(std::string_view name)
{
    // The endings cover families of names, such as w:pPr and w:sdtPr, or w:commentRangeStart.
    // w:bookmarkStart has no "Range" in it and so is listed below by name.
    if (name.ends_with("Pr") || name.ends_with("RangeStart") || name.ends_with("RangeEnd"))
        return true;
    return name == "w:del" || name == "w:moveFrom" || name == "w:txbxContent" || name == "w:proofErr" ||
           name == "w:bookmarkStart" || name == "w:bookmarkEnd" || name == "w:permStart" ||
           name == "w:permEnd";
}

} // namespace

void ParagraphText::read(pugi::xml_node paragraph)
{
    m_atoms.clear();
    m_text.clear();
    wordxml::walk(paragraph, [this](pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return false;
        const std::string_view name = node.name();
        if (name == "w:r") {
            readRun(node);
            return false;
        }
        if (isRunContainer(name))
            return true;
        // An element of unknown kind becomes a barrier, so a match cannot run across content this
        // code does not understand.
        if (!isSkipped(name))
            addAtom(node, Kind::Barrier, QChar(Barrier));
        return false;
    });
}

void ParagraphText::readRun(pugi::xml_node run)
{
    for (pugi::xml_node child : run.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "w:t") {
            addAtom(child, Kind::Text, QString::fromUtf8(child.text().get()));
        } else if (name == "w:tab") {
            addAtom(child, Kind::Char, QChar(u'\t'));
        } else if (name == "w:br") {
            // A missing attribute reads as an empty string, which is the ordinary line break.
            const std::string_view type = child.attribute("w:type").value();
            if (type.empty() || type == "textWrapping")
                addAtom(child, Kind::Char, QChar(u'\n'));
            else
                addAtom(child, Kind::Barrier, QChar(Barrier)); // a page or column break
        } else if (name == "w:cr") {
            addAtom(child, Kind::Char, QChar(u'\n'));
        } else if (name == "w:noBreakHyphen") {
            // Kept as its own character, so a plain "-" in the search text does not match it.
            addAtom(child, Kind::Char, QChar(u'\u2011'));
        } else if (name == "w:softHyphen") {
            addAtom(child, Kind::Char, QChar(u'\u00AD'));
        } else if (name == "w:rPr" || name == "w:lastRenderedPageBreak" || name == "w:delText" ||
                   name == "w:delInstrText") {
            // These add nothing to the text, so the letters on either side of them join up.
            continue;
        } else {
            addAtom(child, Kind::Barrier, QChar(Barrier));
        }
    }
}

void ParagraphText::addAtom(pugi::xml_node node, Kind kind, const QString& text)
{
    // An empty w:t covers no position in the text, so it gets no atom and replaceAll leaves it
    // alone.
    if (text.isEmpty())
        return;
    // The start is taken before the append, so atoms lie end to end in rising order: "ab", a tab
    // and "c" start at 0, 2 and 3. replaceAll depends on that order.
    m_atoms.push_back({node, m_text.size(), text.size(), kind});
    m_text.append(text);
}

void ParagraphText::addAtom(pugi::xml_node node, Kind kind, QChar c)
{
    m_atoms.push_back({node, m_text.size(), 1, kind});
    m_text.append(c);
}

QString ParagraphText::plainText() const
{
    QString text = m_text;
    text.remove(QChar(Barrier));
    return text;
}

QChar ParagraphText::anchorOf(const QString& find)
{
    for (QChar c : find) {
        const char16_t u = c.unicode();
        // ASCII letters are passed over because other characters can fold to them, as the Kelvin
        // sign does to "k". For "{Name}" the anchor is "{".
        if (u < 0x80 && !((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return c;
    }
    return {};
}

bool ParagraphText::mayMatch(const QString& text, const QString& find, QChar anchor)
{
    if (find.isEmpty() || text.size() < find.size())
        return false;
    // A null anchor proves nothing, so such a search goes straight to the full comparison.
    if (!anchor.isNull() && !text.contains(anchor))
        return false;
    return text.contains(find, Qt::CaseInsensitive);
}

int ParagraphText::replaceAll(const QString& find, const QString& replacement)
{
    // A search text holding the barrier character could match an object and delete it; refusing it
    // here is what the loop below relies on.
    if (find.isEmpty() || find.contains(QChar(Barrier)))
        return 0;
    m_matches.clear();
    // Each search resumes at the end of the last match, so "aa" in "aaa" is found once. m_text is
    // not changed, so replacements are never searched themselves.
    for (qsizetype pos = m_text.indexOf(find, 0, Qt::CaseInsensitive); pos >= 0;
         pos = m_text.indexOf(find, pos + find.size(), Qt::CaseInsensitive))
        m_matches.push_back({pos, pos + find.size()});
    if (m_matches.empty())
        return 0;

    struct Segment
    {
        QString text;
        bool replacement;
    };
    std::vector<Segment> segments;
    const size_t matchCount = m_matches.size();
    size_t first = 0; // the first match that does not end before the current atom
    // Take "Hel" and "lo" in two runs, with "hello" replaced by "Bye". The match is 0 to 5: the
    // first atom (0 to 3) gets "Bye", and the second (3 to 5) gets no segments and disappears.
    for (const Atom& atom : m_atoms) {
        const qsizetype atomEnd = atom.start + atom.length;
        // Matches and atoms both rise, so this index only moves forward. A match spanning several
        // atoms stays current until an atom starts at or after its end.
        while (first < matchCount && m_matches[first].end <= atom.start)
            ++first;
        if (first == matchCount)
            break;
        if (m_matches[first].start >= atomEnd)
            continue; // untouched

        // A match never covers a barrier, so the atom is text or one character.
        segments.clear();
        qsizetype cursor = atom.start;
        for (size_t k = first; k < matchCount && m_matches[k].start < atomEnd; ++k) {
            const Match& match = m_matches[k];
            if (match.start > cursor)
                segments.push_back({m_text.mid(cursor, match.start - cursor), false});
            // Only the atom holding the match's first character receives the replacement; later
            // atoms just lose their share of the match.
            if (match.start >= atom.start && !replacement.isEmpty())
                segments.push_back({replacement, true});
            // Limited to this atom's end; the rest of a longer match is dealt with when the next
            // atoms come up.
            cursor = std::max(cursor, std::min(match.end, atomEnd));
        }
        if (cursor < atomEnd)
            segments.push_back({m_text.mid(cursor, atomEnd - cursor), false});

        pugi::xml_node run = atom.node.parent();
        bool keptControls = false;
        for (const Segment& segment : segments) {
            // Only kept text is tested, since control characters in the replacement go through
            // writeText on either path.
            if (!segment.replacement && (segment.text.contains(u'\t') || segment.text.contains(u'\n') ||
                                         segment.text.contains(u'\r')))
                keptControls = true;
        }
        if (!keptControls) {
            QString joined;
            for (const Segment& segment : segments)
                joined += segment.text;
            wordxml::writeText(run, atom.node, joined);
        } else {
            // Kept text with literal control characters stays exactly as it was written.
            for (const Segment& segment : segments) {
                if (segment.replacement) {
                    wordxml::writeText(run, atom.node, segment.text);
                } else {
                    pugi::xml_node text = run.insert_child_before("w:t", atom.node);
                    // A kept piece may begin or end with a space, which Word would drop without
                    // this attribute.
                    text.append_attribute("xml:space").set_value("preserve");
                    text.text().set(segment.text.toUtf8().constData());
                }
            }
        }
        // Removed last, because the new nodes are inserted before it to hold their place in the
        // run.
        run.remove_child(atom.node);
    }
    return static_cast<int>(matchCount);
}

} // namespace arenda::docx
