#!/usr/bin/env bash
# package.sh [BUILD_DIR [CMAKE_OPTIONS...]]: builds the Debian package of «Аренда» into
# build/package/arenda_VERSION_amd64.deb, then checks the package with lintian and the menu
# entry with desktop-file-validate. Without arguments it makes a Release build in
# build/package-build; given a build folder (scripts/test.sh passes its own), it packs that one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/install-deps.sh

# The package's own checkers: building and testing the program do not need them.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
checkers=()
for p in lintian desktop-file-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || checkers+=("$p")
done
if [ ${#checkers[@]} -gt 0 ]; then
  echo "Устанавливаются пакеты Debian для проверки пакета: ${checkers[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${checkers[@]}"
fi

if [ $# -gt 0 ]; then
  dir=$1
  shift
  options=("$@")
else
  dir=build/package-build
  # Debian's hardening: fortified functions, stack protector, read-only relocations bound at start.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  options=(-DCMAKE_BUILD_TYPE=Release -DARENDA_BENCHMARKS=OFF
           "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
           "-DCMAKE_C_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
           "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi
# Only what the package holds is built for it (the target arenda_installed), not the tests.
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${options[@]}"
cmake --build "$dir" --parallel "$(nproc)" --target arenda_installed

mkdir -p build/package
rm -f build/package/arenda_*.deb
(cd "$dir" && cpack -G DEB -B "$top/build/package")
deb=$(ls build/package/arenda_*_amd64.deb)

echo "== lintian =="
lintian --fail-on error "$deb"
echo "== desktop-file-validate =="
desktop-file-validate packaging/arenda.desktop
echo "Пакет: $deb"
