#!/usr/bin/env bash
# Runs the Windows test programs of a build folder under Wine, in a Wine
# prefix made for this run, and says how many tests ran, passed, were skipped
# and failed. The GUI tests run in shards side by side (GoogleTest's
# GTEST_SHARD_INDEX), each its own process. Needs a display: run it under
# scripts/xrun.sh.
#
#   tests/windows/run-tests.sh BUILD_FOLDER [GUI_SHARDS]
set -uo pipefail
build=$(cd "${1:?usage: run-tests.sh BUILD_FOLDER [GUI_SHARDS]}" && pwd)
shards=${2:-4}
results=$build/wine-results
rm -rf "$results"
mkdir -p "$results"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX=$results/prefix
wineboot -i >/dev/null 2>&1
cd "$build"

run() {  # log-name program [environment...]
  local log=$1 program=$2
  shift 2
  env "$@" timeout 600 wine "./$program" >"$results/$log.log" 2>&1
  echo $? >"$results/$log.rc"
}
run unit dravenmoss_unit_tests.exe &
for ((shard = 0; shard < shards; ++shard)); do
  run "gui-$shard" dravenmoss_gui_tests.exe GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" &
done
wait
wineserver -k 2>/dev/null

# GoogleTest's own summary lines, added up over the shards.
status=0
for kind in unit gui; do
  logs=("$results/$kind"*.log)
  ran=$(grep -h -E '^\[==========\] [0-9]+ tests? from .* ran' "${logs[@]}" | awk '{s += $2} END {print s + 0}')
  passed=$(grep -h -E '^\[  PASSED  \] [0-9]+ test' "${logs[@]}" | awk '{s += $4} END {print s + 0}')
  skipped=$(grep -h -E '^\[  SKIPPED \] [0-9]+ test' "${logs[@]}" | awk '{s += $4} END {print s + 0}')
  failed=$(cat "${logs[@]}" | tr -d '\r' | grep -E '^\[  FAILED  \] [^ ]+' | grep -v -E ' ms\)$| tests?, listed below' | cut -c14- | sort -u)
  echo "Windows $kind tests under Wine: $ran ran, $passed passed, $skipped skipped, $(printf '%s' "$failed" | grep -c .) failed"
  [ -z "$failed" ] || printf '  %s\n' "$failed"
  for rc in "$results/$kind"*.rc; do
    [ "$(cat "$rc")" = 0 ] || { status=1; echo "  exit $(cat "$rc"): ${rc%.rc}.log"; }
  done
done
exit $status
