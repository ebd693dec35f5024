/*
 * Stores the drop-down list's settings and copies them between options objects.
 */
#include "controls/PopUpFormOptions.h"

namespace arenda {

TPopUpFormOptions::TPopUpFormOptions(QObject* owner) : m_owner(owner), m_columns(owner, this) {}

void TPopUpFormOptions::setAlternateColor(const QColor& color)
{
    m_alternateColor = color;
    // From now on the alternate colour no longer follows Color, even if the colour given is
    // invalid.
    m_alternateColorSet = true;
}

void TPopUpFormOptions::Assign(const Persistent& source)
{
    const auto* other = dynamic_cast<const TPopUpFormOptions*>(&source);
    if (!other) {
        Persistent::Assign(source);
        return;
    }
    m_autoSort = other->m_autoSort;
    m_dropDownCount = other->m_dropDownCount;
    m_dropDownWidth = other->m_dropDownWidth;
    m_options = other->m_options;
    m_showTitles = other->m_showTitles;
    m_titleButtons = other->m_titleButtons;
    m_titleStyle = other->m_titleStyle;
    m_borderStyle = other->m_borderStyle;
    m_color = other->m_color;
    m_alternateColor = other->m_alternateColor;
    // The flag travels with the colour: if the source never set one, the target goes on using its
    // Color for every row.
    m_alternateColorSet = other->m_alternateColorSet;
}

} // namespace arenda
