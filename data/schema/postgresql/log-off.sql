-- This session writes no log until log-on.sql (rows written into the log itself are kept).
SET arenda.log TO 'off';
