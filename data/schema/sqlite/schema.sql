-- The database of «Аренда»: clients, manufacturers, tool types, the tool inventory, rental
-- agreements with their positions, and the version record.
--
-- Declared types carry the kind of every field to the dataset layer:
--   INTEGER       keys and references;
--   VARCHAR(255)  text of at most 255 characters (a longer value is refused, never cut);
--   MONEY         a 64-bit integer count of ten-thousandths of a rouble (12,50 is 125000);
--   DATETIME      text 'YYYY-MM-DD HH:MM:SS' without fractions.
-- Keys are assigned by the database and never reused. Positions go with their agreement; a
-- client, tool, type or manufacturer that is still referred to cannot be deleted.

CREATE TABLE Clnt (
  ClntID INTEGER PRIMARY KEY AUTOINCREMENT,
  Nm VARCHAR(255) CHECK (length(Nm) <= 255),
  Psprt VARCHAR(255) CHECK (length(Psprt) <= 255),
  Adr VARCHAR(255) CHECK (length(Adr) <= 255),
  Tel VARCHAR(255) CHECK (length(Tel) <= 255)
);
CREATE INDEX ixClntNm ON Clnt (Nm);

CREATE TABLE Brnd (
  BrndID INTEGER PRIMARY KEY AUTOINCREMENT,
  BrndNm VARCHAR(255) CHECK (length(BrndNm) <= 255)
);
CREATE INDEX ixBrndNm ON Brnd (BrndNm);

CREATE TABLE Tp (
  TpID INTEGER PRIMARY KEY AUTOINCREMENT,
  TpNm VARCHAR(255) CHECK (length(TpNm) <= 255)
);
CREATE INDEX ixTpNm ON Tp (TpNm);

CREATE TABLE RntObj (
  RntObjID INTEGER PRIMARY KEY AUTOINCREMENT,
  Tp INTEGER REFERENCES Tp (TpID),
  Brnd INTEGER REFERENCES Brnd (BrndID),
  Mdl VARCHAR(255) CHECK (length(Mdl) <= 255),
  SN VARCHAR(255) CHECK (length(SN) <= 255),
  RntPrc MONEY CHECK (typeof(RntPrc) IN ('integer', 'null')),
  Prc MONEY CHECK (typeof(Prc) IN ('integer', 'null')),
  Dpst MONEY CHECK (typeof(Dpst) IN ('integer', 'null'))
);
CREATE INDEX ixRntObjTp ON RntObj (Tp);
CREATE INDEX ixRntObjBrnd ON RntObj (Brnd);
CREATE INDEX ixRntObjMdl ON RntObj (Mdl);

CREATE TABLE RntAgr (
  RntAgrID INTEGER PRIMARY KEY AUTOINCREMENT,
  Dt DATETIME CHECK (datetime(Dt) IS Dt),
  N VARCHAR(255) CHECK (length(N) <= 255),
  Clnt INTEGER REFERENCES Clnt (ClntID),
  IssDt DATETIME CHECK (datetime(IssDt) IS IssDt),
  RtnDt DATETIME CHECK (datetime(RtnDt) IS RtnDt),
  Dpst MONEY CHECK (typeof(Dpst) IN ('integer', 'null')),
  FactRtnDt DATETIME CHECK (datetime(FactRtnDt) IS FactRtnDt)
);
CREATE INDEX ixRntAgrDt ON RntAgr (Dt, N);
CREATE INDEX ixRntAgrClnt ON RntAgr (Clnt);

CREATE TABLE ArgObj (
  ArgObjID INTEGER PRIMARY KEY AUTOINCREMENT,
  Agr INTEGER REFERENCES RntAgr (RntAgrID) ON DELETE CASCADE,
  Obj INTEGER REFERENCES RntObj (RntObjID),
  RntPrc MONEY CHECK (typeof(RntPrc) IN ('integer', 'null')),
  Prc MONEY CHECK (typeof(Prc) IN ('integer', 'null')),
  Pay MONEY CHECK (typeof(Pay) IN ('integer', 'null')),
  Dpst MONEY CHECK (typeof(Dpst) IN ('integer', 'null'))
);
CREATE INDEX ixArgObjAgr ON ArgObj (Agr);
CREATE INDEX ixArgObjObj ON ArgObj (Obj);

CREATE TABLE DBInfo (
  Ver VARCHAR(255) CHECK (length(Ver) <= 255)
);
INSERT INTO DBInfo (Ver) VALUES ('20191106');
