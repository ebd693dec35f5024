/*
 * Builds the Russian locale once, on the first call, and returns the same object from then on.
 */
#include "dataset/ProgramLocale.h"

namespace arenda {

const QLocale& programLocale()
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

} // namespace arenda
