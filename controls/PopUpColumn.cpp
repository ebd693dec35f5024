/*
 * Copies settings between column definitions and between their titles. Each Assign accepts only
 * its own type and hands anything else to Persistent::Assign, which throws before a setting has
 * changed. A column's copy constructor and assignment operator both go through Assign, so a new
 * member is copied only if it is added there.
 */
#include "controls/PopUpColumn.h"

namespace arenda {

void TPopUpColumnTitle::Assign(const Persistent& source)
{
    const auto* other = dynamic_cast<const TPopUpColumnTitle*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    m_alignment = other->m_alignment;
    m_caption = other->m_caption;
    m_color = other->m_color;
    m_layout = other->m_layout;
    m_orientation = other->m_orientation;
}

TPopUpColumn::TPopUpColumn() : m_title(std::make_unique<TPopUpColumnTitle>()) {}

// Delegating creates m_title first; Assign dereferences it.
TPopUpColumn::TPopUpColumn(const TPopUpColumn& other) : TPopUpColumn()
{
    Assign(other);
}

TPopUpColumn& TPopUpColumn::operator=(const TPopUpColumn& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void TPopUpColumn::Assign(const Persistent& source)
{
    const auto* other = dynamic_cast<const TPopUpColumn*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    m_alignment = other->m_alignment;
    m_color = other->m_color;
    m_displayFormat = other->m_displayFormat;
    m_fieldName = other->m_fieldName;
    // Only the pointers to the font and image list are copied, so both columns refer to the same
    // objects.
    m_font = other->m_font;
    m_imageList = other->m_imageList;
    m_sizePriority = other->m_sizePriority;
    m_title->Assign(*other->m_title);
    m_valueChecked = other->m_valueChecked;
    m_valueUnchecked = other->m_valueUnchecked;
    m_width = other->m_width;
}

void TPopUpColumn::setFieldName(const QString& name)
{
    // Compared before m_fieldName changes: with field and caption both "id", the name "code"
    // changes both, while a caption "Number" stays.
    if (m_title->caption().isEmpty() || m_title->caption() == m_fieldName)
        m_title->setCaption(name);
    m_fieldName = name;
}

QString TPopUpColumn::displayName() const
{
    if (m_fieldName.isEmpty())
        return className();
    if (!m_title->caption().isEmpty())
        return m_title->caption() + QStringLiteral(" -> ") + m_fieldName;
    return m_fieldName;
}

} // namespace arenda
