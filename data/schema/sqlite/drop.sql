-- Takes the program's tables away again, with their rows: those that refer to others first,
-- the additions' tables with them where the database has them.
DROP TABLE IF EXISTS ChgLog;
DROP TABLE IF EXISTS ObjRpr;
DROP TABLE IF EXISTS AgrPay;
DROP TABLE IF EXISTS AgrChrg;
DROP TABLE IF EXISTS CalcRule;
DROP TABLE IF EXISTS DBAdd;
DROP TABLE ArgObj;
DROP TABLE RntAgr;
DROP TABLE RntObj;
DROP TABLE Tp;
DROP TABLE Brnd;
DROP TABLE Clnt;
DROP TABLE DBInfo;
