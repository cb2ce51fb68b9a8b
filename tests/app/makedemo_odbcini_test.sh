#!/usr/bin/env bash
# scripts/make-demo changes the user's data-source file whole or not at all: with a full disk
# (a file-size limit, in 1 KiB blocks) before its copy or while odbcinst rewrites the file, the
# file is byte for byte as it was, with its permissions, nothing is left beside it, and the
# failure names the system's reason; without a limit the demo data sources are added and every
# other data source reads back as before. Everything lives in a private home.
#   makedemo_odbcini_test.sh <make-demo>
set -euo pipefail
make_demo=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" ODBCSYSINI="$dir/sys"
mkdir -p "$HOME" "$ODBCSYSINI"
: >"$ODBCSYSINI/odbcinst.ini"
export ODBCINI="$HOME/.odbc.ini"

# The demo databases first: their own writes are not under test here.
ODBCINI="$dir/scratch.ini" "$make_demo" >/dev/null 2>"$dir/log" || { cat "$dir/log"; exit 1; }

# A user's file of between 2 and 3 KiB: the copy fits in 3 KiB, the file with the demo sources
# does not.
long=$(printf 'd%.0s' $(seq 1 186))
section() {
  printf '[S%d]\nDriver=SQLite3\nDatabase=/srv/some/where/sales_%d.db\nPassword=x%d\nDescription=%s' \
    "$1" "$1" "$1" "$long"
}
for i in $(seq 1 11); do
  section "$i"
  printf '\n\n'
done >"$dir/before.ini"
size=$(stat -c %s "$dir/before.ini")
if [ "$size" -le 2900 ] || [ "$size" -ge 3072 ]; then
  echo "FAIL: the user's file has $size bytes"; exit 1
fi

leftovers() { find "$HOME" -mindepth 1 ! -name .odbc.ini ! -name .odbc.ini.lock; }

fail=0
# label  limit (KiB)
while read -r label limit; do
  cp "$dir/before.ini" "$ODBCINI"
  chmod 640 "$ODBCINI"
  if (ulimit -f "$limit"; "$make_demo") >/dev/null 2>"$dir/log"; then
    echo "FAIL $label: make-demo reported success"; fail=1
  fi
  cmp -s "$ODBCINI" "$dir/before.ini" || { echo "FAIL $label: the file changed"; fail=1; }
  [ "$(stat -c %a "$ODBCINI")" = 640 ] || { echo "FAIL $label: permissions changed"; fail=1; }
  grep -q "File too large" "$dir/log" || { echo "FAIL $label: no reason:"; cat "$dir/log"; fail=1; }
  [ -z "$(leftovers)" ] || { echo "FAIL $label: left behind: $(leftovers)"; fail=1; }
done <<'CASES'
WhileOdbcinstWrites 3
BeforeTheCopy 2
CASES

cp "$dir/before.ini" "$ODBCINI"
"$make_demo" >/dev/null 2>"$dir/log" || { echo "FAIL: make-demo without a limit:"; cat "$dir/log"; fail=1; }
for i in $(seq 1 11); do
  [ "$(odbcinst -q -s -h -n "S$i")" = "$(section "$i")" ] || { echo "FAIL: S$i changed"; fail=1; }
done
for n in 1 2; do
  odbcinst -q -s -h -n "VYM_Tidewell_DemoDB_SQLite_$n" | grep -q '^Database=.*VYM_Demo_SQLite_'"$n"'\.db$' ||
    { echo "FAIL: demo data source $n missing"; fail=1; }
done
[ -z "$(leftovers)" ] || { echo "FAIL: left behind: $(leftovers)"; fail=1; }
[ "$fail" = 0 ] && echo ok
exit "$fail"
