#!/usr/bin/env bash
# pg-test-cluster.sh start DIR | stop DIR
#
# A throwaway PostgreSQL cluster for the tests. "start" creates the cluster in DIR (a new or
# empty folder), runs it as the postgres user (as root) or as the user who runs the script (any
# other user) with its Unix socket inside DIR and TCP on
# 127.0.0.1 only, on a free port, with password (SCRAM) authentication, and creates the role
# and database arenda_test. It prints the lines that point the tests at it:
#   export ARENDA_TEST_PG_URI=postgresql://arenda_test@127.0.0.1:PORT/arenda_test
#   export ARENDA_TEST_PG_PASSWORD=...
# (also kept in DIR/env). "stop" stops the cluster and removes DIR.
set -euo pipefail

usage() {
  echo "Использование: $0 start|stop ПАПКА" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
dir=$2

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$pgbin" ] || [ ! -x "$pgbin/pg_ctl" ]; then
  echo "Не найден сервер PostgreSQL (пакет postgresql): нет /usr/lib/postgresql/*/bin/pg_ctl." >&2
  exit 1
fi

# The server never runs as root: root hands it to the postgres user.
owner=$(id -un)
[ "$(id -u)" -eq 0 ] && owner=postgres
as_postgres() {
  if [ "$(id -un)" = "$owner" ]; then
    "$@"
  else
    runuser -u "$owner" -- "$@"
  fi
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

case "$command" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -n "$(ls -A "$dir")" ]; then
    echo "Папка не пуста: $dir" >&2
    exit 1
  fi
  chmod 0700 "$dir"
  chown "$owner": "$dir"
  # The server's user must be able to reach the folder.
  if [ "$owner" != "$(id -un)" ]; then
    parent=$(dirname "$dir")
    while [ "$parent" != / ]; do
      [ -x "$parent" ] || chmod o+x "$parent"
      parent=$(dirname "$parent")
    done
  fi
  mkdir "$dir/socket"
  chown "$owner": "$dir/socket"

  password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  as_postgres "$pgbin/initdb" -D "$dir/data" -U "$owner" --auth-local=peer --auth-host=scram-sha-256 \
    --encoding=UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }

  started=""
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    if as_postgres "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir/socket -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then
    echo "Не удалось запустить тестовый сервер PostgreSQL:" >&2
    tail -20 "$dir/server.log" >&2 || true
    exit 1
  fi

  as_postgres "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U "$owner" -d postgres \
    -v pw="$password" <<'SQL'
CREATE ROLE arenda_test LOGIN CREATEDB PASSWORD :'pw';
CREATE DATABASE arenda_test OWNER arenda_test;
SQL

  umask 077
  {
    echo "export ARENDA_TEST_PG_URI=postgresql://arenda_test@127.0.0.1:$port/arenda_test"
    echo "export ARENDA_TEST_PG_PASSWORD=$password"
    echo "export ARENDA_TEST_PG_SOCKET=$dir/socket"
    echo "export ARENDA_TEST_PG_PORT=$port"
  } >"$dir/env"
  cat "$dir/env"
  ;;
stop)
  [ -d "$dir" ] || exit 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_postgres "$pgbin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  usage
  ;;
esac
