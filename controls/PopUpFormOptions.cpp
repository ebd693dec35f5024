#include "controls/PopUpFormOptions.h"

namespace arenda {

TPopUpFormOptions::TPopUpFormOptions(QObject* owner) : m_owner(owner), m_columns(owner, this) {}

void TPopUpFormOptions::setAlternateColor(const QColor& color)
{
    m_settings.alternateColor = color;
    m_settings.alternateColorSet = true;
}

void TPopUpFormOptions::Assign(const Persistent& source)
{
    m_settings = assignedFrom<TPopUpFormOptions>(source).m_settings;
}

} // namespace arenda
