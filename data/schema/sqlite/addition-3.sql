-- Addition 3, a tool's and a client's life: repairs and write-offs of tools, and the clients the
-- desk refuses (the stop-list). A tool keeps its history: a repair is a row of its own, a
-- write-off two columns of the tool; nothing is deleted. New columns may be empty; types as in
-- schema.sql.

-- A tool's repairs: from when (BgnDt) until when (EndDt; empty while it is not known), with a
-- note and the desk that sent it. "Из ремонта" ends the repair at that moment. A repair goes
-- with its tool.
CREATE TABLE ObjRpr (
  ObjRprID INTEGER PRIMARY KEY AUTOINCREMENT,
  Obj INTEGER REFERENCES RntObj (RntObjID) ON DELETE CASCADE,
  BgnDt DATETIME CHECK (datetime(BgnDt) IS BgnDt),
  EndDt DATETIME CHECK (datetime(EndDt) IS EndDt),
  Note VARCHAR(255) CHECK (length(Note) <= 255),
  Desk VARCHAR(255) CHECK (length(Desk) <= 255)
);
CREATE INDEX ixObjRprObj ON ObjRpr (Obj);

-- A tool written off: when, and why. Empty while it is in the inventory.
ALTER TABLE RntObj ADD COLUMN WrOffDt DATETIME CHECK (datetime(WrOffDt) IS WrOffDt);
ALTER TABLE RntObj ADD COLUMN WrOffNote VARCHAR(255) CHECK (length(WrOffNote) <= 255);
-- The tools written off, found without reading the inventory whole.
CREATE INDEX ixRntObjWrOff ON RntObj (WrOffDt);

-- A client on the stop-list: since when, and why. Empty for a client the desk serves.
ALTER TABLE Clnt ADD COLUMN StopDt DATETIME CHECK (datetime(StopDt) IS StopDt);
ALTER TABLE Clnt ADD COLUMN StopNote VARCHAR(255) CHECK (length(StopNote) <= 255);
