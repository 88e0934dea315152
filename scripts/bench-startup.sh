#!/usr/bin/env bash
# Start-up benchmark under Wine: the time from starting Quorvane.exe to its
# first painted main window, as ratios to two yardsticks started in the same
# rounds (tests/e2e/MinimalWindow.cpp): a minimal Win32 program that opens one
# window, and the same with Quorvane.exe's manifest and one themed control;
# over several repetitions in one run. Also the size of Quorvane.exe in the
# 64-bit and the 32-bit build.
#
#   bash scripts/bench-startup.sh [REPETITIONS]     (default 15)
#
# Builds in build/win64 and build/win32 (QUORVANE_WIN64_DIR and
# QUORVANE_WIN32_DIR choose others); Wine runs in build/wineprefix-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
repetitions=${1:-15}
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench-startup.sh [REPETITIONS]" >&2; exit 2; }
win64=$(realpath -m "${QUORVANE_WIN64_DIR:-build/win64}")
win32=$(realpath -m "${QUORVANE_WIN32_DIR:-build/win32}")

bash scripts/setup.sh
build() { # preset, directory, targets...
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target "$@" >"$dir.bench-build.log" 2>&1 ||
    { tail -40 "$dir.bench-build.log"; exit 1; }
}
build win64 "$win64" Quorvane quorvane_minimal_window quorvane_minimal_themed_window quorvane_startup_timer
build win32 "$win32" Quorvane

source scripts/wine-env.sh
source scripts/wine-ui.sh
prefix=$root/build/wineprefix-bench
trap wine_stop EXIT
wine_start "$prefix"
out=$prefix.timer.log
"$WINE64" "$win64/tests/e2e/StartupTimer.exe" "$repetitions" \
  "Z:$win64/ui/Quorvane.exe" "$(quorvane_main_title)" \
  "Z:$win64/tests/e2e/MinimalWindow.exe" 'Minimal window' \
  "Z:$win64/tests/e2e/MinimalThemedWindow.exe" 'Minimal themed window' >"$out" 2>&1 </dev/null ||
  { cat "$out"; exit 1; }
tr -d '\r' <"$out"

size() { # file, strip tool
  local stripped
  stripped=$(mktemp)
  "$2" -o "$stripped" "$1"
  printf '%s bytes as built, %s bytes stripped' "$(stat -c %s "$1")" "$(stat -c %s "$stripped")"
  rm -f "$stripped"
}
echo "Quorvane.exe, x86_64 ($(basename "$win64")): $(size "$win64/ui/Quorvane.exe" x86_64-w64-mingw32-strip)"
echo "Quorvane.exe, i686 ($(basename "$win32")): $(size "$win32/ui/Quorvane.exe" i686-w64-mingw32-strip)"
