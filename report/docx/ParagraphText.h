#pragma once

#include <QString>
#include <pugixml.hpp>

#include <vector>

namespace arenda::docx {

// The text of one paragraph as a reader sees it, joined across the runs that hold it, and the
// search and replace on it. Runs inside hyperlinks, content controls, smart tags and inserted
// revisions belong to the paragraph; deleted revisions and text boxes do not. Spell-check marks,
// bookmarks and other zero-width markup between the letters are ignored, so a word split over
// several runs is found. Pictures, fields and other objects stand as a barrier that no match
// crosses.
//
// One object is meant to be reused for many paragraphs: its buffers keep their capacity.
class ParagraphText
{
public:
    // Reads the paragraph's runs.
    void read(pugi::xml_node paragraph);

    // The paragraph's visible text: tabs as "\t", line breaks as "\n", objects left out.
    QString plainText() const;
    // The text as searched: plainText() with each object standing as U+FFFC.
    const QString& text() const { return m_text; }
    // A character of find that a match must hold exactly: the first ASCII character that is not a
    // letter (nothing else folds to it); a null character when find has none.
    static QChar anchorOf(const QString& find);
    // Whether a text as searched holds a match of find (ignoring case); anchor is anchorOf(find)
    // and lets most texts be passed over without folding case.
    static bool mayMatch(const QString& text, const QString& find, QChar anchor);

    // Replaces every occurrence of find (ignoring case by Unicode rules, not overlapping, from left
    // to right) with replacement, which must be sanitized. The replacement goes into the run that
    // holds the match's first character, taking its formatting; the rest of the match is removed
    // from the runs that held it. Returns the number of replacements. The text read is stale
    // afterwards: read the paragraph again before another call.
    int replaceAll(const QString& find, const QString& replacement);

private:
    enum class Kind
    {
        Text,
        Char,
        Barrier
    };
    struct Atom
    {
        pugi::xml_node node; // w:t, or the element that stands for one character
        qsizetype start;     // position in m_text
        qsizetype length;
        Kind kind;
    };
    struct Match
    {
        qsizetype start;
        qsizetype end;
    };

    void readRun(pugi::xml_node run);
    void addAtom(pugi::xml_node node, Kind kind, const QString& text);
    void addAtom(pugi::xml_node node, Kind kind, QChar c);

    std::vector<Atom> m_atoms;
    std::vector<Match> m_matches;
    QString m_text;
};

} // namespace arenda::docx
