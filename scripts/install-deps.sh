#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing «Аренда» need, and nothing
# else: the compilers and build tools, Qt with its Russian translations, the libraries the
# program links (SQLCipher, libpq, libzip, pugixml, zint for the tools' barcodes, Qt Charts for
# the reports with the OpenGL module its CMake files ask for), the PostgreSQL server for the
# tests' throwaway cluster, clang-format for scripts/check-format.sh, a font for the windows the
# tests draw, the PDF rasteriser and the barcode reader with which the tests read the labels back,
# and the Russian locale.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
  qt6-charts-dev libqt6opengl6-dev
  libsqlcipher-dev
  libpq-dev postgresql
  libzip-dev libpugixml-dev
  libzint-dev
  poppler-utils zbar-tools
  clang-format
  fonts-dejavu-core
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "Все нужные пакеты Debian уже установлены."
else
  echo "Устанавливаются пакеты Debian: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface is Russian: the tests and the screenshots run under ru_RU.UTF-8 as well as C.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "Создаётся локаль ru_RU.UTF-8"
  $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
