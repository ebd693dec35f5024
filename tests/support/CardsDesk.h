#pragma once

#include "tests/support/DeskFile.h"

namespace testsupport {

// The desk of the tools' and clients' cards, dated around deskMoment() (days before it
// negative), money in the file's ten-thousandths.
//
// Tool 1, a drill at 500 руб./сут. (deposit 5 000, value 20 000), was in five agreements: 101
// (Иванов) from 367 to 363 days ago, two of those days inside the last year, settled at 2 000
// and paid; 102 (Петров) from 20 to 10 days ago, five days late, settled at 2 500 + 2 500 late
// and paid; 103 (Иванов) from 12 to 8 days ago, overlapping 102, settled at 2 000 with 1 000
// paid; 104 (Петров) out for 3 days now until 2 days on, 2 000 paid ahead; 105 (Иванов) not
// handed out yet. It was in repair from 30 to 25 days ago. Out in the last year: 2 + 12 + 3 = 17
// days; income 2 000 + 5 000 + 2 000 + 1 500 = 10 500.
// Tool 2, a saw, is free. Tool 3, a generator at 200, is out with 106 (Иванов) for 5 days, due 2
// days ago: 600 rent and 400 late, nothing paid.
// Иванов: charged 2 000 + 2 000 + 0 + 1 000, paid 3 000, owes 2 000 (103 and 106); 106 overdue.
// Петров: charged 5 000 + 1 500, paid 7 000, owes nothing (104 paid 500 ahead).
inline QString cardsDeskRows()
{
    const auto day = [](int days) { return stampAt(qint64(days) * 24 * 3600); };
    return QStringLiteral(R"(
INSERT INTO Clnt (Nm, Psprt, Adr, Tel) VALUES
  ('Иванов И.И.', '4500 123456', 'Москва, ул. Ленина, 1', '+7 900 111-22-33'),
  ('Петров П.П.', '4600 654321', 'Тула, ул. Мира, 2', '+7 900 444-55-66');
INSERT INTO Tp (TpNm) VALUES ('Дрель'), ('Пила'), ('Генератор');
INSERT INTO Brnd (BrndNm) VALUES ('Bosch');
INSERT INTO RntObj (Tp, Brnd, Mdl, SN, RntPrc, Dpst, Prc) VALUES
  (1, 1, 'GBH 2-26', 'SN-1', 5000000, 50000000, 200000000),
  (2, 1, 'GKS 190', 'SN-2', 3000000, 0, 0),
  (3, NULL, 'G1', 'SN-3', 2000000, 0, 0);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, FactRtnDt, Dpst) VALUES
  (%1, '101', 1, %1, %2, %2, 0),
  (%3, '102', 2, %3, %4, %5, 0),
  (%6, '103', 1, %6, %7, %7, 0),
  (%8, '104', 2, %8, %9, NULL, 0),
  (%10, '105', 1, NULL, %9, NULL, 0),
  (%11, '106', 1, %11, %12, NULL, 0);
INSERT INTO ArgObj (Agr, Obj, RntPrc, Pay, RtnDt, Days, LateDays, Chrg, LateFee) VALUES
  (1, 1, 5000000, 20000000, %2, 4, 0, 20000000, 0),
  (2, 1, 5000000, 50000000, %5, 10, 5, 25000000, 25000000),
  (3, 1, 5000000, 10000000, %7, 4, 0, 20000000, 0),
  (4, 1, 5000000, 20000000, NULL, NULL, NULL, NULL, NULL),
  (5, 1, 5000000, 0, NULL, NULL, NULL, NULL, NULL),
  (6, 3, 2000000, 0, NULL, NULL, NULL, NULL, NULL);
INSERT INTO ObjRpr (Obj, BgnDt, EndDt, Note, Desk) VALUES (1, %13, %14, 'замена щёток', 'Касса 1');
)")
        .arg(day(-367), day(-363), day(-20), day(-15), day(-10), day(-12), day(-8), day(-3), day(2), day(-1),
             day(-5), day(-2), day(-30), day(-25));
}

} // namespace testsupport
