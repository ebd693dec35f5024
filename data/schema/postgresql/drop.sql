-- Takes what schema.sql and the additions made away again: the tables with their rows, indexes
-- and triggers, and the function that announces their changes.
DROP TABLE IF EXISTS "ChgLog", "ObjRpr", "AgrPay", "AgrChrg", "CalcRule", "DBAdd" CASCADE;
DROP TABLE "Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj", "DBInfo" CASCADE;
DROP FUNCTION "ArendaNotifyChange"();
DROP FUNCTION IF EXISTS "ArendaLogChange"();
DROP FUNCTION IF EXISTS "ArendaLogValue"(text, oid);
