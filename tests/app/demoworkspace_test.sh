#!/usr/bin/env bash
# The program started as scripts/run starts it: the demo made by scripts/make-demo, its
# workspace named on the command line. The workspace opens: its settings file is checked
# against the descriptor (the check writes the data sources' defaults) and it heads the recent
# list. Everything lives in a private home and private XDG folders.
#   demoworkspace_test.sh <zendrel> <make-demo>
set -euo pipefail
program=$1
make_demo=$2
dir=$(mktemp -d)
pid=
cleanup() {
  local rc=$?
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"
export ODBCINI="$HOME/.odbc.ini" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

demo_dir=$("$make_demo" 2>"$dir/make-demo.log") || { cat "$dir/make-demo.log"; exit 1; }
workspace="$demo_dir/VYM_Demo.vym"
[ -f "$workspace" ] || { echo "FAIL: no demo workspace at $workspace"; exit 1; }

"$program" "$workspace" >"$dir/out.log" 2>&1 &
pid=$!
conf="$XDG_CONFIG_HOME/zoTremont/VYM 4.0.conf"
# The recent list is written last, after the check (the registry's INI file: groups in the key,
# blanks percent-encoded).
want="Application\\Recent%20Workspace%200=$workspace"
for _ in $(seq 1 300); do
  if [ -f "$conf" ] && grep -qxF "$want" "$conf"; then
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program ended:"; cat "$dir/out.log"; exit 1
  fi
  sleep 0.1
done
if ! grep -qxF "$want" "$conf" 2>/dev/null; then
  echo "FAIL: the demo workspace is not in the recent list"; cat "$conf" 2>/dev/null || true
  cat "$dir/out.log"; exit 1
fi
if [ ! -s "$demo_dir/VYM_Demo.idb" ]; then
  echo "FAIL: the workspace check wrote no settings file"; exit 1
fi
echo "ok"
