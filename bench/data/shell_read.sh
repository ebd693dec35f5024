#!/usr/bin/env bash
# Times the sqlcipher shell reading the rows that the program's six datasets read at start,
# with the same key. Usage: ARENDA_DB_PASSWORD=... bench/data/shell_read.sh PATH
set -euo pipefail
db=$1
key=${ARENDA_DB_PASSWORD//\'/\'\'}
start=$(date +%s%N)
sqlcipher "$db" >/dev/null <<SQL
PRAGMA key = '$key';
SELECT * FROM Clnt ORDER BY Nm;
SELECT * FROM Brnd ORDER BY BrndNm;
SELECT * FROM Tp ORDER BY TpNm;
SELECT RntObj.* FROM RntObj LEFT JOIN Tp ON Tp.TpID = RntObj.Tp LEFT JOIN Brnd ON Brnd.BrndID = RntObj.Brnd ORDER BY Tp.TpNm, Brnd.BrndNm, RntObj.Mdl;
SELECT * FROM RntAgr ORDER BY Dt Desc, N Desc;
SQL
end=$(date +%s%N)
echo "sqlcipher shell: $(( (end - start) / 1000000 )) ms"
