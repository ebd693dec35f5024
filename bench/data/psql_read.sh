#!/usr/bin/env bash
# Times psql reading the rows that the program's six datasets read at start from a database on a
# PostgreSQL server. Usage: ARENDA_DB_PASSWORD=... bench/data/psql_read.sh postgresql://ROLE@HOST:PORT/DB
set -euo pipefail
uri=$1
start=$(date +%s%N)
PGPASSWORD=$ARENDA_DB_PASSWORD psql -X -q -A -t -d "$uri" >/dev/null <<'SQL'
SELECT * FROM "Clnt" ORDER BY "Nm";
SELECT * FROM "Brnd" ORDER BY "BrndNm";
SELECT * FROM "Tp" ORDER BY "TpNm";
SELECT "RntObj".* FROM "RntObj" LEFT JOIN "Tp" ON "Tp"."TpID" = "RntObj"."Tp" LEFT JOIN "Brnd" ON "Brnd"."BrndID" = "RntObj"."Brnd" ORDER BY "Tp"."TpNm", "Brnd"."BrndNm", "RntObj"."Mdl";
SELECT * FROM "RntAgr" ORDER BY "Dt" DESC, "N" DESC;
SQL
end=$(date +%s%N)
echo "psql: $(( (end - start) / 1000000 )) ms"
