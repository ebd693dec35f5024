#!/usr/bin/env bash
# Installs what is missing, builds «Аренда» (the program, arenda-db and the agreement template;
# not the tests) and starts it on build/release/bin/agrstore.db. On the first run a demo database
# is created there: its password is asked twice (or taken from ARENDA_DB_PASSWORD), and the
# program opens the new database with it without asking again. Arguments are passed on to the
# program (for example --db=PATH, with which no demo database is made).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh
scripts/build.sh release

bin=build/release/bin
named=no
for a in "$@"; do
  case "$a" in
    --db | --db=*) named=yes ;;
  esac
done
if [ ! -e "$bin/agrstore.db" ] && [ "$named" = no ]; then
  echo "Создаётся демонстрационная база данных $bin/agrstore.db"
  if [ -z "${ARENDA_DB_PASSWORD+set}" ] && [ -t 0 ]; then
    # Asked here, so that both programs get it: through the environment of each alone (not
    # exported, never on a command line or in a file), which each program clears at start.
    while :; do
      IFS= read -rs -p "Пароль новой базы данных: " password
      echo >&2
      IFS= read -rs -p "Повторите пароль: " repeated
      echo >&2
      if [ -z "$password" ]; then
        echo "Пароль не может быть пустым." >&2
      elif [ "$password" != "$repeated" ]; then
        echo "Пароли не совпадают." >&2
      else
        break
      fi
    done
    unset repeated
    ARENDA_DB_PASSWORD=$password "$bin/arenda-db" demo "$bin/agrstore.db"
    ARENDA_DB_PASSWORD=$password exec "$bin/arenda" "$@"
  fi
  "$bin/arenda-db" demo "$bin/agrstore.db"
fi
exec "$bin/arenda" "$@"
