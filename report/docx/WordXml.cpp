/*
 * Searches WordprocessingML trees, cleans text for XML and writes it into runs. Text goes through
 * sanitized() before writeText(), which passes characters on unchecked. writeText() cuts the text
 * at tabs and line breaks and puts each piece before the same child or at the run's end, so the
 * pieces keep their order.
 */
#include "report/docx/WordXml.h"

namespace arenda::docx::wordxml {

// A matching element is not entered, so the cells of a nested table are not counted for the outer
// row. With n below 1 the counter never matches and the result is null.
pugi::xml_node contentChild(pugi::xml_node parent, const char* name, int n)
{
    pugi::xml_node found;
    int index = 0;
    walk(parent, [&](pugi::xml_node node) {
        if (found)
            return false;
        if (is(node, name)) {
            if (++index == n)
                found = node;
            return false;
        }
        return is(node, "w:sdt") || is(node, "w:sdtContent") || is(node, "w:customXml");
    });
    return found;
}

QString sanitized(const QString& text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // Both halves of a pair are consumed here, so a low surrogate that the loop itself reaches
        // is unpaired.
        if (c.isHighSurrogate()) {
            if (i + 1 < size && text.at(i + 1).isLowSurrogate()) {
                result.append(c);
                result.append(text.at(++i));
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        result.append(c);
    }
    return result;
}

namespace {

void insertElement(pugi::xml_node run, pugi::xml_node before, const char* name, const QString& text = {})
{
    pugi::xml_node node = before ? run.insert_child_before(name, before) : run.append_child(name);
    if (std::strcmp(name, "w:t") == 0) {
        node.append_attribute("xml:space").set_value("preserve");
        node.text().set(text.toUtf8().constData());
    }
}

} // namespace

void writeText(pugi::xml_node run, pugi::xml_node before, const QString& text)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        // Empty stretches give no w:t: "a\t\tb" becomes w:t, w:tab, w:tab, w:t.
        if (end > start)
            insertElement(run, before, "w:t", text.mid(start, end - start));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\t') {
            flush(i);
            insertElement(run, before, "w:tab");
            start = i + 1;
        } else if (u == u'\n' || u == u'\r') {
            flush(i);
            insertElement(run, before, "w:br");
            if (u == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    flush(size);
}

// Goes into a nested w:rPr as well, because paragraph properties hold those of the paragraph mark
// there.
void stripRevisionMarks(pugi::xml_node properties)
{
    for (pugi::xml_node child = properties.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (is(child, "w:ins") || is(child, "w:del") || is(child, "w:moveFrom") || is(child, "w:moveTo") ||
            is(child, "w:rPrChange") || is(child, "w:pPrChange"))
            properties.remove_child(child);
        else if (is(child, "w:rPr"))
            stripRevisionMarks(child);
        child = next;
    }
}

} // namespace arenda::docx::wordxml
