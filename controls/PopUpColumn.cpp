#include "controls/PopUpColumn.h"

namespace arenda {

void TPopUpColumnTitle::Assign(const Persistent& source)
{
    m_settings = assignedFrom<TPopUpColumnTitle>(source).m_settings;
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
    const TPopUpColumn& other = assignedFrom<TPopUpColumn>(source);
    m_settings = other.m_settings;
    m_title->Assign(*other.m_title);
}

void TPopUpColumn::setFieldName(const QString& name)
{
    if (m_title->caption().isEmpty() || m_title->caption() == m_settings.fieldName)
        m_title->setCaption(name);
    m_settings.fieldName = name;
}

QString TPopUpColumn::displayName() const
{
    if (m_settings.fieldName.isEmpty())
        return className();
    if (!m_title->caption().isEmpty())
        return m_title->caption() + QStringLiteral(" -> ") + m_settings.fieldName;
    return m_settings.fieldName;
}

} // namespace arenda
