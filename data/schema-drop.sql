-- Takes the tables of schema.sql away again, with their rows: those that refer to others first.
DROP TABLE ArgObj;
DROP TABLE RntAgr;
DROP TABLE RntObj;
DROP TABLE Tp;
DROP TABLE Brnd;
DROP TABLE Clnt;
DROP TABLE DBInfo;
