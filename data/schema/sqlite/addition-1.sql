-- Addition 1, the return desk: the desk's rules for money, what each position was charged when
-- it came back, the agreements' other charges and every money movement at the counter. The
-- seed's tables keep their columns; what is added is new tables and new columns that may be
-- empty. Types as in schema.sql; an amount of money is a count of ten-thousandths of a rouble.

-- The additions version: the highest addition applied (one row, written by the program).
CREATE TABLE DBAdd (
  Ver INTEGER CHECK (typeof(Ver) = 'integer')
);

-- The desk's rules for money, one row: the grace time in minutes (a started day longer than it
-- counts as a whole day), the minimum rental in days, the late-day factor of a position's daily
-- rate (four decimals, kept as money is: 1,00 is 10000) and the fixed fine per late day.
CREATE TABLE CalcRule (
  CalcRuleID INTEGER PRIMARY KEY AUTOINCREMENT,
  GraceMin INTEGER CHECK (typeof(GraceMin) = 'integer' AND GraceMin BETWEEN 0 AND 1440),
  MinDays INTEGER CHECK (typeof(MinDays) = 'integer' AND MinDays BETWEEN 0 AND 366),
  LateK MONEY CHECK (typeof(LateK) = 'integer' AND LateK BETWEEN 0 AND 1000000),
  LateFine MONEY CHECK (typeof(LateFine) = 'integer' AND LateFine >= 0)
);
INSERT INTO CalcRule (GraceMin, MinDays, LateK, LateFine) VALUES (60, 1, 10000, 0);

-- A position's return: when it came back, and the days, late days, rent and late fee charged
-- then. Empty while the position is out.
ALTER TABLE ArgObj ADD COLUMN RtnDt DATETIME CHECK (datetime(RtnDt) IS RtnDt);
ALTER TABLE ArgObj ADD COLUMN Days INTEGER CHECK (typeof(Days) IN ('integer', 'null') AND Days >= 0);
ALTER TABLE ArgObj ADD COLUMN LateDays INTEGER CHECK (typeof(LateDays) IN ('integer', 'null') AND LateDays >= 0);
ALTER TABLE ArgObj ADD COLUMN Chrg MONEY CHECK (typeof(Chrg) IN ('integer', 'null'));
ALTER TABLE ArgObj ADD COLUMN LateFee MONEY CHECK (typeof(LateFee) IN ('integer', 'null'));
-- The positions not settled yet, by agreement: few, read at every opening. Not a partial index
-- (WHERE Chrg IS NULL): this engine's SQLite 3.15 takes a partial index for an IN (SELECT Agr
-- FROM ArgObj) and misses the rows outside it.
CREATE INDEX ixArgObjOpen ON ArgObj (Chrg, Agr);

-- An agreement's other charges: damage, cleaning and the like.
CREATE TABLE AgrChrg (
  AgrChrgID INTEGER PRIMARY KEY AUTOINCREMENT,
  Agr INTEGER REFERENCES RntAgr (RntAgrID) ON DELETE CASCADE,
  Dt DATETIME CHECK (datetime(Dt) IS Dt),
  Amt MONEY CHECK (typeof(Amt) = 'integer' AND Amt > 0),
  Note VARCHAR(255) CHECK (length(Note) <= 255),
  Desk VARCHAR(255) CHECK (length(Desk) <= 255)
);
CREATE INDEX ixAgrChrgAgr ON AgrChrg (Agr);

-- Every money movement at the counter, always a positive amount; the kind says what it was:
-- 1 rent paid, 2 late fee paid, 3 damage or other charge paid, 4 deposit taken, 5 deposit
-- returned, 6 deposit kept, 7 rent paid beyond what was charged given back. Rent paid, less
-- what was given back, is also in the positions' Pay.
CREATE TABLE AgrPay (
  AgrPayID INTEGER PRIMARY KEY AUTOINCREMENT,
  Agr INTEGER REFERENCES RntAgr (RntAgrID) ON DELETE CASCADE,
  Dt DATETIME CHECK (datetime(Dt) IS Dt),
  Kind INTEGER CHECK (typeof(Kind) = 'integer' AND Kind BETWEEN 1 AND 7),
  Amt MONEY CHECK (typeof(Amt) = 'integer' AND Amt > 0),
  Note VARCHAR(255) CHECK (length(Note) <= 255),
  Desk VARCHAR(255) CHECK (length(Desk) <= 255)
);
CREATE INDEX ixAgrPayAgr ON AgrPay (Agr);
CREATE INDEX ixAgrPayDt ON AgrPay (Dt);
