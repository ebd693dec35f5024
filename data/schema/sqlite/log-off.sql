-- This connection writes no log until log-on.sql: the rows the tables' triggers would log are
-- left out, and so is every other row written into the log meanwhile.
CREATE TEMP TRIGGER IF NOT EXISTS ChgLogOff BEFORE INSERT ON main.ChgLog
BEGIN
  SELECT RAISE(IGNORE);
END;
