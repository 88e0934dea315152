#!/usr/bin/env bash
# Long fuzzing: runs every libFuzzer target of build/fuzz for DURATION seconds
# each, one after the other, at the lowest CPU priority, and prints for each
# target its executions, executions per second, the processor seconds it was
# given (on a busy machine far fewer than DURATION) and crashes, then the
# totals. Crashes are the inputs libFuzzer kept as crash-, leak-, oom- or
# timeout- files; slow units it keeps beside them are none.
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
count_crashes() { find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) | wc -l; }
printf '%-14s %14s %10s %8s %8s\n' target executions per-second cpu-s crashes
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"; artifacts="build/fuzz/artifacts/$name"; log="build/fuzz/$name-long.log"
  mkdir -p "$corpus" "$artifacts"
  seeds="fuzz/seeds/${name#fuzz_}"
  before=$(count_crashes "$artifacts")
  cpu_before=$(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat)
  start=$(date +%s)
  # libFuzzer stops at the first crash; the status is read from the log.
  nice -n 19 "$t" -max_total_time="$duration" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) >"$log" 2>&1 || true
  seconds=$(( $(date +%s) - start )); (( seconds > 0 )) || seconds=1
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
  runs=${runs:-0}
  crashes=$(( $(count_crashes "$artifacts") - before ))
  cpu=$(( ($(awk '{print $14 + $15 + $16 + $17}' /proc/$$/stat) - cpu_before) / $(getconf CLK_TCK) ))
  printf '%-14s %14d %10d %8d %8d\n' "$name" "$runs" $(( runs / seconds )) "$cpu" "$crashes"
  (( crashes == 0 )) || grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
  total_runs=$(( total_runs + runs )); total_crashes=$(( total_crashes + crashes ))
done
printf '%-14s %14d %10s %8s %8d\n' total "$total_runs" "" "" "$total_crashes"
(( total_crashes == 0 ))
