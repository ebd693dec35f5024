#!/usr/bin/env bash
# check-format.sh: checks that the C++ sources are formatted as .clang-format says (the
# Debian 12 clang-format). Names the files that are not, and how to format them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

if ! command -v clang-format >/dev/null; then
  echo "Не найдена программа clang-format (пакет Debian clang-format)." >&2
  exit 1
fi

# The tracked sources; without git (an unpacked archive) every source outside the build folders.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z -- '*.cpp' '*.h')
else
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find . -path './build*' -prune -o -path './.git' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
      sort -z)
fi

unformatted=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done

if [ ${#unformatted[@]} -ne 0 ]; then
  echo "Файлы не отформатированы по .clang-format (${#unformatted[@]}):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "Исправить: clang-format -i ${unformatted[*]}" >&2
  exit 1
fi
echo "Все ${#files[@]} файлов C++ отформатированы по .clang-format."
