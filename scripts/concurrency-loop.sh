#!/usr/bin/env bash
# concurrency-loop.sh [PROCESSES] [ROUNDS] [CLI] [MAKE-TEST-HIVE]: PROCESSES copies of
# quorvane-cli run at once, each adding ROUNDS resolutions of its own to the
# same adapter, one `add` per run, on a .reg file and on an offline hive (with
# and without backups). Every successful add must be in the file at the end:
# the script prints the adds that succeeded and the ones lost, per case, and
# exits 1 when any was lost. CLI and MAKE-TEST-HIVE default to the native
# build's programs.
set -euo pipefail
cd "$(dirname "$0")/.."
processes=${1:-4}
rounds=${2:-100}
cli=$(realpath "${3:-build/native/cli/quorvane-cli}")
maker=$(realpath "${4:-build/native/tests/cli/make-test-hive}")
if [[ ! -x $cli || ! -x $maker ]]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target quorvane-cli make-test-hive >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Modes of the adapter 0002 that this loop adds: heights 700 + process number.
# (a failing show fails the count; grep finding nothing, status 1, is a count of 0)
count_modes() {
  local shown
  shown=$("$cli" "$@" show --adapter 0002) || return 1
  { grep -Eo '[0-9]+x7[0-9][0-9] 60Hz' <<<"$shown" || (($? == 1)); } | wc -l
}

lost_total=0
run_case() {  # name, source args...
  local name=$1; shift
  local before after ok=0
  before=$(count_modes "$@")
  for ((p = 0; p < processes; p++)); do
    (
      good=0
      for ((r = 0; r < rounds; r++)); do
        if "$cli" "$@" add "$((1000 + r))x$((700 + p)) 60Hz" --adapter 0002 >/dev/null 2>>"$work/errors"; then
          good=$((good + 1))
        fi
      done
      echo "$good" >"$work/ok.$p"
    ) &
  done
  wait
  for ((p = 0; p < processes; p++)); do ok=$((ok + $(cat "$work/ok.$p"))); done
  after=$(count_modes "$@")
  local lost=$((ok - (after - before)))
  lost_total=$((lost_total + lost))
  printf '%-14s %9d %6d %10d %10d\n' "$name" "$processes" "$rounds" "$ok" "$lost"
}

printf '%-14s %9s %6s %10s %10s\n' backend processes rounds "adds ok" "adds lost"
cp examples/demo.reg "$work/demo.reg"
run_case ".reg" --registry "$work/demo.reg"
"$maker" "$work/SYSTEM"
run_case "hive" --hive "$work/SYSTEM" --no-backup
"$maker" "$work/SYSTEM-b"
run_case "hive+backups" --hive "$work/SYSTEM-b"
if [[ -s $work/errors ]]; then
  echo "failed runs said (first 3 kinds):"
  sed -E 's/[0-9]{8}-[0-9]{6}(-[0-9]+)?/<time>/g' "$work/errors" | sort | uniq -c | sort -rn | head -3
fi
[[ $lost_total -eq 0 ]]
