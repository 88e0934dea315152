#!/usr/bin/env bash
# Start-up benchmark under Wine: the time from starting Quorvane.exe to its
# first painted main window, as ratios to three yardsticks started in the same
# rounds (tests/e2e/MinimalWindow.cpp): a minimal Win32 program that opens one
# window, the same with Quorvane.exe's manifest and one themed control, and
# the "same controls" window, themed and holding the same child windows as
# Quorvane's (and a hidden second window with the add dialog's); over several
# repetitions in one run. Also the size of Quorvane.exe in the
# 64-bit and the 32-bit build.
#
# The four programs are timed as they are shipped: stripped of their debug
# information (the shipped build is linked stripped). The test build's
# Quorvane.exe carries 13 MB of it, which Wine reads into memory at every
# start (its sections are not page-aligned in the file, so they are copied
# rather than mapped), a cost no user's start has.
#
# The load average of the machine is printed before and after the run: a
# figure within 10 % needs an idle machine (a load well below 1).
#
#   bash scripts/bench-startup.sh [REPETITIONS]     (default 15)
#
# With QUORVANE_BENCH_LOST_SET=1 the adapter's kept set is missing at every
# start (saved with quorvane-cli, then the adapter's values deleted and its
# DriverVersion changed, as a driver reinstall leaves them): Quorvane looks
# at the kept sets after its first paint and opens its notice each time
# (closing the window leaves it unanswered).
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
build win64 "$win64" Quorvane quorvane_minimal_window quorvane_minimal_themed_window quorvane_same_controls_window \
  quorvane_startup_timer quorvane-cli
build win32 "$win32" Quorvane

programs=$root/build/bench-startup
mkdir -p "$programs"
for exe in "$win64/ui/Quorvane.exe" "$win64"/tests/e2e/{MinimalWindow,MinimalThemedWindow,SameControlsWindow}.exe; do
  x86_64-w64-mingw32-strip -o "$programs/$(basename "$exe")" "$exe"
done

source scripts/wine-env.sh
source scripts/wine-ui.sh
prefix=$root/build/wineprefix-bench
trap wine_stop EXIT
wine_start "$prefix"
lost_set=${QUORVANE_BENCH_LOST_SET:-0}
adapter=${QUORVANE_ADAPTER_CLASS}'\0000'
quorvane_reg_delete 'HKLM\Software\Quorvane\Kept resolutions' >"$prefix.seed.log" 2>&1 || { cat "$prefix.seed.log"; exit 1; }
if [ "$lost_set" = 1 ]; then
  "$WINE64" "$win64/cli/quorvane-cli.exe" suggest --adapter 0000 >>"$prefix.seed.log" 2>&1 </dev/null ||
    { cat "$prefix.seed.log"; exit 1; }
  quorvane_reg_delete "$adapter" DALNonStandardModesBCD{1..3} >>"$prefix.seed.log" 2>&1 ||
    { cat "$prefix.seed.log"; exit 1; }
  "$WINE64" reg add "$adapter" /v DriverVersion /d 99.1.2.3 /f >>"$prefix.seed.log" 2>&1 </dev/null
  "$WINE64" "$win64/cli/quorvane-cli.exe" kept >"$prefix.kept.txt" 2>&1 </dev/null
  grep -q 'missing: 19 resolutions' "$prefix.kept.txt" || { cat "$prefix.kept.txt"; exit 1; }
  echo "The adapter's kept set is missing at every start (quorvane-cli kept: $(sed -n 2p "$prefix.kept.txt" | tr -d '\r'))"
fi
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)
out=$prefix.timer.log
"$WINE64" "$win64/tests/e2e/StartupTimer.exe" "$repetitions" \
  "Z:$programs/Quorvane.exe" "$(quorvane_main_title)" \
  "Z:$programs/MinimalWindow.exe" 'Minimal window' \
  "Z:$programs/MinimalThemedWindow.exe" 'Minimal themed window' \
  "Z:$programs/SameControlsWindow.exe" 'Same controls window' >"$out" 2>&1 </dev/null ||
  { cat "$out"; exit 1; }
load_after=$(load)
tr -d '\r' <"$out"
echo
echo "load average (1, 5 and 15 minutes): $load_before before the run, $load_after after it ($(nproc) processors)"
# The goal: within 1.1x of the window with the same controls.
sed -n 's/^median: "Same controls window" .*ratio of the pairs \([0-9.]*\) (middle half \([0-9.]*\) to \([0-9.]*\), all \([0-9.]*\) to \([0-9.]*\)); .*ratio of the fastest \([0-9.]*\);.*/same controls: Quorvane takes \1x the time of the same controls window (goal: at most 1.1x); middle half of the rounds \2x to \3x, all \4x to \5x; fastest start against fastest start \6x/p' \
  <"$out" | tr -d '\r'

size() { # file, strip tool
  local stripped
  stripped=$(mktemp)
  "$2" -o "$stripped" "$1"
  printf '%s bytes as built, %s bytes stripped' "$(stat -c %s "$1")" "$(stat -c %s "$stripped")"
  rm -f "$stripped"
}
echo "Quorvane.exe, x86_64 ($(basename "$win64")): $(size "$win64/ui/Quorvane.exe" x86_64-w64-mingw32-strip)"
echo "Quorvane.exe, i686 ($(basename "$win32")): $(size "$win32/ui/Quorvane.exe" i686-w64-mingw32-strip)"
