#!/usr/bin/env bash
# The libraries export exactly their C functions, and none of them (nor the program) carries a
# copy of the core library: every core function they use is the one of libkqcore.so.
#   exports_test.sh <libbrimlet.so> <libfellwick.so> <libkqcore.so> <zendrel>
set -euo pipefail
brimlet=$1 fellwick=$2 core=$3 program=$4

# Linker-made symbols every shared object has; they are not exports of ours.
linker='^(__bss_start|_edata|_end|_init|_fini)$'

exports() { nm -D --defined-only "$1" | awk '{print $3}' | grep -Ev "$linker" | sort; }

expected_brimlet="VYM_AddDSNToWorkSpace VYM_AddDSNToWorkSpaceList VYM_ClearIgnoreSchemasPos VYM_CloseSplash
VYM_CreateWorkSpace VYM_LoadIcon VYM_LoadMenuImageList VYM_LoadStatusBarImageList
VYM_LoadTabPropertiesImageList VYM_LoadToolBarImageList VYM_LoadToolBarImageListDiffDlg
VYM_LoadToolBarImageListPersonalSchemaActDlg VYM_LoadToolBarImageListPersonalSchemaDlg
VYM_LoadToolBarImageListSinglDiffDlg VYM_LoadTreeImageList VYM_LoadTreeListImageList
VYM_LoadZOTremontTMImageList VYM_RemoveDSNFromWorkSpace VYM_RequestBackupInfo
VYM_SelectSchemasList VYM_ShowSplash"
expected_fellwick="VTW_InitializeDLL VTW_Show"

fail=0
check() {
  local file=$1 expected=$2 count=$3
  local got want
  got=$(exports "$file")
  want=$(tr ' ' '\n' <<<"$expected" | grep -v '^$' | sort)
  if [ "$got" != "$want" ]; then
    echo "FAIL: $(basename "$file") exports:"; echo "$got"; fail=1
  elif [ "$(wc -l <<<"$got")" -ne "$count" ]; then
    echo "FAIL: $(basename "$file") exports $(wc -l <<<"$got") names, not $count"; fail=1
  else
    echo "ok: $(basename "$file") exports exactly its $count names"
  fi
}
check "$brimlet" "$expected_brimlet" 21
check "$fellwick" "$expected_fellwick" 2

# No module defines a function or variable of the core library itself (a copy would have
# process-wide values of its own).
core_symbols=$(mktemp)
trap 'rm -f "$core_symbols"' EXIT
exports "$core" >"$core_symbols"
for module in "$brimlet" "$fellwick" "$program"; do
  copies=$(nm --defined-only "$module" 2>/dev/null | awk '{print $3}' | sort -u |
    comm -12 - "$core_symbols" || true)
  if [ -n "$copies" ]; then
    echo "FAIL: $(basename "$module") carries core symbols:"; echo "$copies" | head; fail=1
  else
    echo "ok: $(basename "$module") carries no copy of the core library"
  fi
done
exit $fail
