#!/usr/bin/env bash
# Builds everything (Linux, Windows x86_64 and i686) and runs the Windows
# program under Wine, in a Wine prefix of its own (build/wineprefix-run).
#
# With a display (DISPLAY set) the program runs until you close it. Without
# one, the program is started on a virtual X server, a screenshot of its main
# window is saved (the path is printed) and the program is closed again.
# Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
for preset in native win64 win32; do
  echo "Building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >"build/$preset.build.log" 2>&1 ||
    { tail -40 "build/$preset.build.log"; exit 1; }
done

exe=$root/build/win64/ui/Quorvane.exe
[ -x "$exe" ] || { echo "run: $exe was not built" >&2; exit 1; }
echo "Built: $exe (the 32-bit build is build/win32/ui/Quorvane.exe; this machine runs the 64-bit one)"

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
