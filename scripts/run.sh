#!/usr/bin/env bash
# Installs what is missing, builds «Аренда» and starts it on build/release/bin/agrstore.db.
# On the first run a demo database is created there (its password is asked twice, or taken
# from ARENDA_DB_PASSWORD). Arguments are passed on to the program (for example --db=PATH,
# with which no demo database is made).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release -DARENDA_BENCHMARKS=OFF

bin=build/release/bin
named=no
for a in "$@"; do
  case "$a" in
    --db | --db=*) named=yes ;;
  esac
done
if [ ! -e "$bin/agrstore.db" ] && [ "$named" = no ]; then
  echo "Создаётся демонстрационная база данных $bin/agrstore.db"
  "$bin/arenda-db" demo "$bin/agrstore.db"
fi
exec "$bin/arenda" "$@"
