#!/usr/bin/env bash
# Runs every libFuzzer target of build/fuzz, sharing the given number of seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
targets=(build/fuzz/fuzz/fuzz_*)
[ -x "${targets[0]}" ] || { echo "no fuzz targets built" >&2; exit 1; }
each=$(( total / ${#targets[@]} )); (( each > 0 )) || each=1
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="build/fuzz/corpus/$name"; artifacts="build/fuzz/artifacts/$name"; mkdir -p "$corpus" "$artifacts"
  seeds="fuzz/seeds/${name#fuzz_}"
  echo "$name: ${each}s"
  "$t" -max_total_time="$each" -print_final_stats=0 -artifact_prefix="$artifacts/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) \
    >"build/fuzz/$name.log" 2>&1 || { tail -40 "build/fuzz/$name.log"; exit 1; }
  grep -E '^#[0-9]+.*DONE' "build/fuzz/$name.log" | tail -1 || true
done
