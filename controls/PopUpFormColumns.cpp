#include "controls/PopUpFormColumns.h"

namespace arenda {

TPopUpFormColumns::TPopUpFormColumns(QObject* owner, TPopUpFormOptions* options)
    : m_owner(owner), m_options(options)
{}

void TPopUpFormColumns::Assign(const Persistent& source)
{
    const TPopUpFormColumns& other = assignedFrom<TPopUpFormColumns>(source);
    if (&other == this)
        return;
    m_items.clear();
    for (const auto& column : other.m_items)
        add().Assign(*column);
}

TPopUpColumn& TPopUpFormColumns::add()
{
    // Columns are held by pointer, so a returned reference survives later additions.
    m_items.push_back(std::make_unique<TPopUpColumn>());
    return *m_items.back();
}

void TPopUpFormColumns::remove(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < count())
        m_items.erase(m_items.begin() + index);
}

} // namespace arenda
