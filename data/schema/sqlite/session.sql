-- The desk's session: the rows it logs carry its desk (%1) and the user of the operating system
-- (%2). A temporary trigger is the connection's own: another program's rows stay without them.
CREATE TEMP TRIGGER IF NOT EXISTS ChgLogSession AFTER INSERT ON main.ChgLog
  WHEN NEW.Desk IS NULL AND NEW.Usr IS NULL
BEGIN
  UPDATE ChgLog SET Desk = %1, Usr = %2 WHERE ChgLogID = NEW.ChgLogID;
END;
