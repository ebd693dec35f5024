#!/usr/bin/env bash
# package.sh [BUILD_DIR]: builds the Debian package of «Аренда» into
# build/package/arenda_VERSION_amd64.deb, then checks the package with lintian and the menu
# entry with desktop-file-validate. Without arguments it makes a Release build in
# build/package-build (the preset "package"); given a build folder (scripts/test.sh passes its own), it packs that one.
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

# Only what the package holds is built for it (the target arenda_installed), not the tests.
if [ $# -gt 0 ]; then
  dir=$1
  cmake -S "$top" -B "$dir" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
  cmake --build "$dir" --parallel "$(nproc)" --target arenda_installed
else
  dir=build/package-build
  # Debian's hardening (fortified functions, stack protector, read-only relocations bound at
  # start) through the flags a first configuration takes from the environment.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CFLAGS CXXFLAGS LDFLAGS
  scripts/build.sh package
fi

mkdir -p build/package
rm -f build/package/arenda_*.deb
(cd "$dir" && cpack -G DEB -B "$top/build/package")
deb=$(ls build/package/arenda_*_amd64.deb)

echo "== lintian =="
lintian --fail-on error "$deb"
echo "== desktop-file-validate =="
desktop-file-validate packaging/arenda.desktop
echo "Пакет: $deb"
