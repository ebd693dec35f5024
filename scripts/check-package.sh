#!/usr/bin/env bash
# check-package.sh DEB: unpacks the package into a temporary folder as its root (dpkg -x) and
# runs the unpacked arenda-db there: create and check a new database, then print an agreement of a
# demo database with the template the package installs, which the unpacked arenda-db must find on
# its own (and must miss once it is taken away).
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

dpkg -x "$deb" "$work/root"
bin=$work/root/usr/bin
installed_template=$work/root/usr/share/arenda/agr.dotx
for f in "$bin/arenda" "$bin/arenda-db" "$installed_template" "$work/root/usr/share/arenda/ret.dotx" \
         "$work/root/usr/share/applications/arenda.desktop" \
         "$work/root/usr/share/icons/hicolor/16x16/apps/arenda.png" \
         "$work/root/usr/share/icons/hicolor/32x32/apps/arenda.png" \
         "$work/root/usr/share/icons/hicolor/48x48/apps/arenda.png" \
         "$work/root/usr/share/icons/hicolor/256x256/apps/arenda.png"; do
  [ -f "$f" ] || { echo "В пакете нет ${f#"$work/root"}" >&2; exit 1; }
done
[ ! -e "$bin/agr.dotx" ] || { echo "Шаблон лежит в /usr/bin" >&2; exit 1; }

export ARENDA_DB_PASSWORD="пароль пакета"
"$bin/arenda-db" create "$work/empty.db"
"$bin/arenda-db" check "$work/empty.db"
"$bin/arenda-db" demo "$work/demo.db" --date 2026-01-15
"$bin/arenda-db" print "$work/demo.db" --agreement 1 -o "$work/agreement.docx"
[ "$(head -c 2 "$work/agreement.docx")" = "PK" ] || { echo "Договор — не документ .docx" >&2; exit 1; }

# The template it used is the installed one: without it, printing fails and names the template.
mv "$installed_template" "$work/agr.dotx"
if "$bin/arenda-db" print "$work/demo.db" --agreement 1 -o "$work/again.docx" 2>"$work/error"; then
  echo "arenda-db print нашёл шаблон, которого нет в пакете" >&2
  exit 1
fi
grep -q "agr.dotx" "$work/error" || { cat "$work/error" >&2; exit 1; }
[ ! -e "$work/again.docx" ]
echo "Пакет проверен: $(basename "$deb")"
