#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources, builds «Аренда» with
# warnings as errors and runs the whole test suite twice: once as built for use, once under
# AddressSanitizer (with leak detection) and UBSan. The tests that work on a database run on the
# encrypted file and on a throwaway PostgreSQL server that this script starts in a temporary
# folder and removes at the end, also after a failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh

echo "== Тестовый сервер PostgreSQL =="
pg_dir=$(mktemp -d /tmp/arenda-pg-test.XXXXXX)
rmdir "$pg_dir"
trap 'scripts/pg-test-cluster.sh stop "$pg_dir"' EXIT
pg_env=$(scripts/pg-test-cluster.sh start "$pg_dir")
eval "$pg_env"
echo "Сервер: $ARENDA_TEST_PG_URI"

echo "== Проверка форматирования =="
scripts/check-format.sh

echo "== Сборка и тесты =="
scripts/build.sh dev
ctest --preset dev

echo "== Пакет Debian =="
scripts/package.sh build/dev
scripts/check-package.sh build/package/arenda_*_amd64.deb

# Leak detection is on: a leak fails its test. CTest gives the tests scripts/lsan.supp, which
# lists only what third-party libraries keep until the process ends (cmake/ArendaTest.cmake).
echo "== Сборка и тесты с AddressSanitizer и UBSan =="
scripts/build.sh sanitizer
ctest --preset sanitizer
