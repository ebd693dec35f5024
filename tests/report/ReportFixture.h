#pragma once

#include "tests/support/DeskFile.h"

#include <QString>

namespace reportfixture {

using testsupport::DeskPassword;

// A desk in a temporary folder: the encrypted database, the program's folder with the built
// template agr.dotx, and a documents folder.
//
// The database: client 1 with all particulars; tools 1 "Перфоратор Bosch GBH 2-26 (SN: 0123)",
// 2 a perforator without brand and model and with SN 123, 3 a tool with nothing to describe.
//   agreement 1, № 15 of 03.12.2019 10:30, client 1, handed out 03.12.2019 10:00, due back
//     06.12.2019 09:00, returned 06.12.2019 18:30, no deposit; positions on tools 1, 2, 3 with
//     rates 1 500,50, 250,00 and none;
//   agreement 2 without a client, one position;
//   agreement 3 with client 1 and no positions.
struct Desk : testsupport::DeskFile
{
    QString appDir;  // with a trailing slash
    QString docsDir; // not created

    Desk();
    // Adds `count` positions on tool 1 to agreement 1.
    void addPositions(int count) const;
};

} // namespace reportfixture
