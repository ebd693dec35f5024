#pragma once

#include "dataset/DateTimeText.h"

#include <QDateTime>
#include <QString>

// A small desk whose report figures are worked out by hand in the tests (money in the file's
// ten-thousandths: 10000 is one rouble). The moment of the reports is 20.03.2026 12:00; the desk's
// rules are the defaults (a grace of an hour, one day at least, late days at the rate).
//
// Tools: 1, 2, 6 are hammer drills at 500 a day worth 20 000; 3, 4, 5 generators at 2 500 a day
// worth 80 000. Tool 4 was never out.
// Agreements:
//  1 (client 1) 25.02 10:00 – due 02.03 10:00, back 03.03 10:00: tool 1 back alone on 01.03 10:00,
//    tool 3 with the agreement; paid 1 000 rent on 25.02, then on 03.03 5 000 rent, 2 500 late fee,
//    700 damage and 400 damage from the deposit (400 deposit kept); a deposit of 3 000 taken and
//    returned; an other charge of 1 100.
//  2 (client 2) 10.03 09:00 – due 12.03 09:00, not back (late 9 days): tool 2 out, tool 3 back
//    alone on 11.03 09:00; no money movements, "Оплачено" 1 000 and 2 500.
//  3 (client 3) dated 18.03, a booking for 25.03 10:00 – 27.03 10:00: tool 1.
//  4 (client 1) 10.03 12:00 – due 17.03 12:00, not back: late exactly 3 days; tool 5.
//  5 (client 3) 15.03 10:00 – due 17.03 11:59:59, not back: late 3 days and a second; tool 6,
//    "Оплачено" 250.
//  6 (client 1) January: tool 6, its position back, the agreement not marked back; paid 1 000.
//  7 (client 2) a year before, 05.03.2025: tool 1 for a day, paid 500.
namespace reportdesk {

// A statement that runs for minutes on either engine unless it is stopped.
inline const QString Endless = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                              "n WHERE i < 2000000000) SELECT count(*) FROM n");

inline QDateTime now()
{
    return arenda::makeDateTime(QDate(2026, 3, 20), QTime(12, 0));
}

inline const QString Rows = QStringLiteral(R"(
INSERT INTO Clnt (Nm, Tel) VALUES ('Иванов И.И.', '+7 111'), ('Петров П.П.', '+7 222'), ('Сидоров С.С.', '+7 333');
INSERT INTO Tp (TpNm) VALUES ('Перфоратор'), ('Генератор');
INSERT INTO RntObj (Tp, Mdl, SN, RntPrc, Prc) VALUES
  (1, 'GBH', 'A1', 5000000, 200000000), (1, 'GBH', 'A2', 5000000, 200000000),
  (2, 'DY', 'G1', 25000000, 800000000), (2, 'DY', 'G2', 25000000, 800000000),
  (2, 'DY', 'G3', 25000000, 800000000), (1, 'GBH', 'A3', 5000000, 200000000);
INSERT INTO RntAgr (Dt, N, Clnt, IssDt, RtnDt, Dpst, FactRtnDt) VALUES
  ('2026-02-25 10:00:00', '1', 1, '2026-02-25 10:00:00', '2026-03-02 10:00:00', 30000000, '2026-03-03 10:00:00'),
  ('2026-03-10 09:00:00', '2', 2, '2026-03-10 09:00:00', '2026-03-12 09:00:00', 0, NULL),
  ('2026-03-18 15:00:00', '3', 3, '2026-03-25 10:00:00', '2026-03-27 10:00:00', 0, NULL),
  ('2026-03-10 12:00:00', '4', 1, '2026-03-10 12:00:00', '2026-03-17 12:00:00', 0, NULL),
  ('2026-03-15 10:00:00', '5', 3, '2026-03-15 10:00:00', '2026-03-17 11:59:59', 0, NULL),
  ('2026-01-10 10:00:00', '6', 1, '2026-01-10 10:00:00', '2026-01-12 10:00:00', 0, NULL),
  ('2025-03-05 10:00:00', '7', 2, '2025-03-05 10:00:00', '2025-03-06 10:00:00', 0, '2025-03-06 10:00:00');
INSERT INTO ArgObj (Agr, Obj, RntPrc, Prc, Pay, RtnDt, Days, LateDays, Chrg, LateFee) VALUES
  (1, 1, 5000000, 200000000, 20000000, '2026-03-01 10:00:00', 4, 0, 20000000, 0),
  (1, 3, 25000000, 800000000, 40000000, '2026-03-03 10:00:00', 6, 1, 125000000, 25000000),
  (2, 2, 5000000, 200000000, 10000000, NULL, NULL, NULL, NULL, NULL),
  (2, 3, 25000000, 800000000, 25000000, '2026-03-11 09:00:00', 1, 0, 25000000, 0),
  (3, 1, 5000000, 200000000, 0, NULL, NULL, NULL, NULL, NULL),
  (4, 5, 25000000, 800000000, 0, NULL, NULL, NULL, NULL, NULL),
  (5, 6, 5000000, 200000000, 2500000, NULL, NULL, NULL, NULL, NULL),
  (6, 6, 5000000, 200000000, 10000000, '2026-01-12 10:00:00', 2, 0, 10000000, 0),
  (7, 1, 5000000, 200000000, 5000000, '2025-03-06 10:00:00', 1, 0, 5000000, 0);
INSERT INTO AgrChrg (Agr, Dt, Amt, Note) VALUES (1, '2026-03-03 10:00:00', 11000000, 'царапина');
INSERT INTO AgrPay (Agr, Dt, Kind, Amt, Note) VALUES
  (1, '2026-02-25 10:00:00', 4, 30000000, NULL),
  (1, '2026-02-25 10:00:00', 1, 10000000, NULL),
  (1, '2026-03-03 10:00:00', 1, 50000000, NULL),
  (1, '2026-03-03 10:00:00', 2, 25000000, NULL),
  (1, '2026-03-03 10:00:00', 3, 7000000, NULL),
  (1, '2026-03-03 10:00:00', 3, 4000000, 'из залога'),
  (1, '2026-03-03 10:00:00', 6, 4000000, NULL),
  (1, '2026-03-03 10:00:00', 5, 26000000, NULL);
)");

} // namespace reportdesk
