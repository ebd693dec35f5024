-- Addition 2, the change log: every insert, update and delete of the program's tables, written
-- by the database itself in the transaction of the change, so that a change made by another
-- program (the sqlcipher shell) is in it too. One row a change:
--   Dt     the moment (the local time of the machine that wrote it);
--   Desk   the desk that made it, Usr the user of the operating system there; both empty for a
--          change made by another program (the desk's connection fills them, see below);
--   Tbl    the table, RecID the key of the row, Op 'I' insert, 'U' update, 'D' delete;
--   Agr    the agreement the row is or belongs to (agreements, positions, payments, charges);
--   Chg    the fields: NAME=VALUE; for each field of a new or deleted row that has a value,
--          NAME=OLD>NEW; for each field an update changed. A value is NULL, or its text in single
--          quotes with every quote inside doubled; money is its count of ten-thousandths, a
--          date-time 'YYYY-MM-DD HH:MM:SS'. The server writes the same texts.
-- The log's key is the desks' position in it: a desk reads the rows after the last it read.
-- The triggers of the tables are written by the program from the tables' columns, one for each
-- of insert, update and delete (ChangeLog::fileTriggersSql). The desk's own connection adds a
-- temporary trigger of its session that writes its desk and user into the rows it logs.
CREATE TABLE ChgLog (
  ChgLogID INTEGER PRIMARY KEY AUTOINCREMENT,
  Dt DATETIME CHECK (datetime(Dt) IS Dt),
  Desk VARCHAR(255),
  Usr VARCHAR(255),
  Tbl VARCHAR(255),
  RecID INTEGER,
  Op VARCHAR(1) CHECK (Op IN ('I', 'U', 'D')),
  Agr INTEGER,
  Chg TEXT
);
CREATE INDEX ixChgLogRec ON ChgLog (Tbl, RecID);
CREATE INDEX ixChgLogAgr ON ChgLog (Agr);
