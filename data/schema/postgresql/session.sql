-- The desk's session: the rows it logs carry its desk (%1) and the user of the operating system
-- (%2); another program's session has neither.
SET arenda.desk TO %1;
SET arenda.usr TO %2;
