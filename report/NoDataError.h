#pragma once

#include "data/rstr.h"

#include <QString>
#include <stdexcept>

namespace arenda {

// The agreement has nothing to print: there is no such agreement, it has no client or no
// positions. The message is the one the user sees.
class NoDataError : public std::runtime_error
{
public:
    NoDataError() : std::runtime_error(rstr::rs014().toStdString()) {}
    QString message() const { return rstr::rs014(); }
};

} // namespace arenda
