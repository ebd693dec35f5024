#pragma once

#include <QString>
#include <pugixml.hpp>

#include <cstring>

// Small helpers for WordprocessingML trees held by pugixml. Element names are matched with the
// "w:" prefix that every word processor writes; the document's root is checked for it on load.
namespace arenda::docx::wordxml {

inline constexpr const char* MainNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* StrictMainNamespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr const char* RelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

inline bool is(pugi::xml_node node, const char* name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// The element's name without its namespace prefix.
inline const char* localName(pugi::xml_node node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Pre-order walk over the descendants of root (root itself excluded) without recursion, so that
// a deeply nested file cannot exhaust the stack. visit(node) returns whether to enter the node.
// visit must not remove the node it is given.
template <class Visit> void walk(pugi::xml_node root, Visit&& visit)
{
    pugi::xml_node node = root.first_child();
    while (node) {
        if (visit(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            return;
        node = node.next_sibling();
    }
}

// Calls f for each child element called name, looking through the content controls and custom
// XML elements that may wrap block-level content (w:sdt/w:sdtContent, w:customXml).
template <class F> void forEachContentChild(pugi::xml_node parent, const char* name, F&& f)
{
    walk(parent, [&](pugi::xml_node node) {
        if (is(node, name)) {
            f(node);
            return false;
        }
        return is(node, "w:sdt") || is(node, "w:sdtContent") || is(node, "w:customXml");
    });
}

// The n-th (1-based) such child, or a null node.
pugi::xml_node contentChild(pugi::xml_node parent, const char* name, int n);

// The text without the characters XML 1.0 cannot hold (control characters other than tab, line
// feed and carriage return, U+FFFE, U+FFFF and unpaired surrogates).
QString sanitized(const QString& text);

// Writes text into a run before the given child (or at its end when before is null): plain text
// as w:t with xml:space="preserve", a tab as w:tab, a line break ("\n", "\r\n" or "\r") as w:br.
// The text must be sanitized.
void writeText(pugi::xml_node run, pugi::xml_node before, const QString& text);

// Removes the revision marks that a copied property element must not carry along.
void stripRevisionMarks(pugi::xml_node properties);

} // namespace arenda::docx::wordxml
