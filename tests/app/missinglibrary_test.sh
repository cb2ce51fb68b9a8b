#!/usr/bin/env bash
# Zendrel placed with all its project libraries but libbrimlet.so does not start: the loader
# refuses it with a message naming the file, before any window.
#   missinglibrary_test.sh <zendrel>
set -euo pipefail
program=$1
bin=$(dirname "$program")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/"
for lib in "$bin"/lib*.so; do
  [ "$(basename "$lib")" = libbrimlet.so ] || cp "$lib" "$dir/"
done
set +e
out=$(QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
  timeout 20 "$dir/$(basename "$program")" 2>&1)
rc=$?
set -e
echo "exit $rc: $out"
if [ $rc -eq 0 ] || [ $rc -eq 124 ]; then
  echo "FAIL: the program started without libbrimlet.so"; exit 1
fi
if ! grep -q "error while loading shared libraries: libbrimlet.so" <<<"$out"; then
  echo "FAIL: the loader's message does not name libbrimlet.so"; exit 1
fi
if [ -e "$dir/config" ]; then
  echo "FAIL: the program ran before the loader stopped it"; exit 1
fi
echo "ok"
