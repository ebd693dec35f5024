#pragma once

#include "data/TDM.h"
#include "tests/support/DeskFile.h"

#include <memory>

namespace testsupport {

// The data module opened on the desk's database as the running program opens it: the program's
// settings name the database and its password, and no message has been shown yet. Ends the
// test program when the database does not open.
std::unique_ptr<arenda::TDM> openDataModule(const DeskFile& desk);

} // namespace testsupport
