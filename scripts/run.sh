#!/usr/bin/env bash
# Builds the Windows x86_64 program (build/win64/ui/Quorvane.exe, the
# program alone: the tests are built by scripts/test.sh, in the same build
# folder) and runs it under Wine, in a Wine prefix of its own
# (build/wineprefix-run).
#
# With a display (DISPLAY set) the program runs until you close it. Without
# one, the program is started on a virtual X server, a screenshot of its main
# window is saved (the path is printed) and the program is closed again.
# Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
echo "Building Quorvane.exe (win64)"
cmake --preset win64 >/dev/null
mkdir -p build
cmake --build --preset win64 -j "$(nproc)" --target Quorvane >build/win64.run.log 2>&1 ||
  { tail -40 build/win64.run.log; exit 1; }

exe=$root/build/win64/ui/Quorvane.exe
[ -x "$exe" ] || { echo "run: $exe was not built" >&2; exit 1; }
echo "Built: $exe (this machine runs the 64-bit program; bash scripts/package.sh builds the 32-bit one)"

source scripts/wine-env.sh
source scripts/wine-ui.sh
prefix=$root/build/wineprefix-run
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
trap 'quorvane_running && quorvane_close Quorvane.exe 10; wine_stop' EXIT
echo "Starting Wine (prefix $prefix)"
wine_start "$prefix"
log=$root/build/run-quorvane.log

if ((headless == 0)); then
  echo "Running Quorvane on $DISPLAY; close its window to end"
  "$WINE64" "$exe" >"$log" 2>&1 </dev/null || { echo "Quorvane ended with code $? (log: $log)"; exit 1; }
  exit 0
fi

shot=$root/build/screenshots/run-main-window.png
export QUORVANE_WINE_LOG=$prefix.cmd.log
quorvane_ui_prepare Quorvane.exe
quorvane_start "$exe" "$log"
window=$(quorvane_find_window "$(quorvane_main_title)" 60) || { echo "run: no main window (log: $log)" >&2; exit 1; }
sleep 0.5  # let the controls finish painting
quorvane_screenshot "$window" "$shot"
quorvane_close Quorvane.exe 20
echo "Quorvane started and showed its main window; screenshot: $shot"
((QUORVANE_EXIT_CODE == 0)) || { echo "run: Quorvane ended with code $QUORVANE_EXIT_CODE (log: $log)" >&2; exit 1; }
