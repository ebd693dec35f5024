-- Takes what schema-postgresql.sql made away again: the tables with their rows, indexes and
-- triggers, and the function that announces their changes.
DROP TABLE "Clnt", "Brnd", "Tp", "RntObj", "RntAgr", "ArgObj", "DBInfo" CASCADE;
DROP FUNCTION "ArendaNotifyChange"();
