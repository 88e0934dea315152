#!/usr/bin/env bash
# Long fuzzing: runs every libFuzzer target of build/fuzz for DURATION seconds
# each, one after the other, at the lowest CPU priority, and prints for each
# target its executions, executions per second and crashes, then the totals.
# Each target keeps its corpus in build/fuzz/corpus/NAME (shared with
# scripts/fuzz.sh) and writes crashing inputs to build/fuzz/artifacts/NAME/.
# Exit status 1 when any target crashed.
#
#   cmake --preset fuzz && cmake --build --preset fuzz
#   bash scripts/fuzz-long.sh 600
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${1:?usage: scripts/fuzz-long.sh DURATION-SECONDS-PER-TARGET}
[[ $duration =~ ^[0-9]+$ ]] && (( duration > 0 )) || { echo "DURATION must be a number of seconds" >&2; exit 2; }
targets=(build/fuzz/fuzz/fuzz_*)
[ -x "${targets[0]}" ] || { echo "no fuzz targets built (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 1; }

total_runs=0; total_crashes=0
printf '%-14s %14s %10s %8s\n' target executions per-second crashes
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"; artifacts="build/fuzz/artifacts/$name"; log="build/fuzz/$name-long.log"
  mkdir -p "$corpus" "$artifacts"
  seeds="fuzz/seeds/${name#fuzz_}"
  before=$(find "$artifacts" -type f | wc -l)
  start=$(date +%s)
  # libFuzzer stops at the first crash; the status is read from the log.
  nice -n 19 "$t" -max_total_time="$duration" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log" 2>&1 || true
  seconds=$(( $(date +%s) - start )); (( seconds > 0 )) || seconds=1
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
  runs=${runs:-0}
  crashes=$(( $(find "$artifacts" -type f | wc -l) - before ))
  printf '%-14s %14d %10d %8d\n' "$name" "$runs" $(( runs / seconds )) "$crashes"
  (( crashes == 0 )) || grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
  total_runs=$(( total_runs + runs )); total_crashes=$(( total_crashes + crashes ))
done
printf '%-14s %14d %10s %8d\n' total "$total_runs" "" "$total_crashes"
(( total_crashes == 0 ))
