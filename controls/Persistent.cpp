#include "controls/Persistent.h"

namespace arenda {

void Persistent::Assign(const Persistent& source)
{
    refuse(source);
}

void Persistent::refuse(const Persistent& source) const
{
    throw AssignError(
        QStringLiteral("Нельзя присвоить объект %1 объекту %2.").arg(source.className(), className()));
}

} // namespace arenda
