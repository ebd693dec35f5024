-- This connection writes the log again.
DROP TRIGGER IF EXISTS temp.ChgLogOff;
