#!/usr/bin/env bash
# Times the display functions under Wine on Xorg with the dummy driver: a
# driver restart (the X stand-in of the end-to-end test) until the stored
# 1000x600 60Hz is offered, and a try of it until the screen is switched and
# back. Usage: bash scripts/bench-display.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
bash scripts/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target quorvane_display_timer quorvane_minimal_window >/dev/null
unset DISPLAY
source scripts/wine-env.sh
source scripts/xorg-dummy.sh
work=$(mktemp -d)
trap 'wine_stop; xorg_dummy_stop; rm -rf "$work"' EXIT
xorg_dummy_start "$work/x"
wine_start "$work/prefix"
# A window keeps Wine's desktop process running, which reads the X modes again
# when the screen changes.
"$WINE64" build/win64/tests/e2e/MinimalWindow.exe >"$work/window.log" 2>&1 </dev/null &
sleep 3
"$WINE64" build/win64/tests/e2e/DisplayTimer.exe "$runs" >"$work/out.txt" 2>&1 </dev/null || { cat "$work/out.txt"; exit 1; }
cat "$work/out.txt"
