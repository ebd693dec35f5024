#!/usr/bin/env bash
# build.sh PRESET [-- TARGET...]: configures and builds the project with one of the presets of
# CMakePresets.json (dev, release, sanitizer, package), or only the targets named after "--".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
preset=$1
shift
targets=()
if [ $# -gt 0 ] && [ "$1" = "--" ]; then
  shift
  targets=(--target "$@")
fi
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
