/*
 * Turns two flags into the dataset's locate options; an unset or closed dataset gives false before
 * the field is looked up.
 */
#include "controls/LocateObject.h"

#include "dataset/Dataset.h"
#include "dataset/Field.h"

namespace arenda {

bool LocateObject::Locate(const QString& fieldName, const QString& text, bool exact, bool caseSensitive)
{
    if (!m_dataset || !m_dataset->isActive())
        return false;
    const Field* field = m_dataset->fieldByName(fieldName);
    Dataset::LocateOptions options = 0;
    // For other field kinds caseSensitive has no effect.
    if (!caseSensitive && field->kind() == FieldKind::Text)
        options |= Dataset::CaseInsensitive;
    if (!exact)
        options |= Dataset::PartialKey;
    return m_dataset->locate(fieldName, text, options);
}

} // namespace arenda
