#!/usr/bin/env bash
# The display functions end to end, by real X input, on Xorg with the dummy
# driver (a display whose modes can change) under a Wine prefix of its own:
#  1. add 1000x600 60Hz in the window (a mode the test display does not
#     offer) and Save;
#  2. "Restart display driver" from the system menu (the test build's restart
#     is the X stand-in, which offers the stored resolutions as X modes):
#     the resolution is now offered;
#  3. "Try this resolution..." from the list's context menu: the X screen is
#     1000x600;
#  4. the countdown runs out: the former size is back;
#  5. try again and Keep: the new size stays.
# Screenshots of the new dialogs go to SCREENSHOT_DIR.
#
# Usage: display-try.sh QUORVANE_STANDIN_EXE QUORVANE_CLI_EXE SCREENSHOT_DIR
set -euo pipefail
exe=$1
cli=$2
shots=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
unset DISPLAY
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-ui.sh"
source "$root/scripts/xorg-dummy.sh"
export QUORVANE_WINE_LOG=$work/wine.log
program=QuorvaneStandIn.exe
main_title=$(quorvane_main_title)
main_w=737 main_h=369
dialog_w=177 dialog_h=153
keep_w=320 keep_h=113
key='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}\0000'

fail() { quorvane_fail_logs "$work" "$*"; }

cleanup() {
  quorvane_running && quorvane_close "$program" 10
  wine_stop
  xorg_dummy_stop
  rm -rf "$work"
}
trap cleanup EXIT

screen_size() { xrandr | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }

# offered JSON: whether `quorvane-cli modes --json` in JSON lists 1000x600 60Hz as offered
offered() { python3 -c 'import json, sys; sys.exit(0 if "1000x600 60Hz" in json.load(open(sys.argv[1]))["adapters"][0]["offered"] else 1)' "$1"; }

# waits until the X screen has the size WxH, at most SECONDS
wait_size() {
  local end=$((SECONDS + $2))
  while [ "$(screen_size)" != "$1" ]; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}

# opens the main window's system menu (Alt+Space) and picks the item that
# is STEPS up from the first (the menu wraps, so 1 is the last item)
system_menu_item() {
  # The test display has no window manager to activate windows: give the
  # main window the keyboard focus directly.
  xdotool windowfocus --sync "$main" || fail "cannot give the main window the focus for its system menu"
  xdotool key --window "$main" alt+space
  sleep 0.7
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Up; sleep 0.15; done
  xdotool key Return
}

xorg_dummy_start "$work/x" || fail "no test display"
wine_start "$work/prefix" || fail "no Wine prefix"
former=$(screen_size)
[ "$former" = 1280x1024 ] || fail "the test display starts at $former"
quorvane_ui_prepare "$program"
# No stored resolutions to begin with (a value that is not there is no
# error; one that stays is).
quorvane_wine reg delete "$key" /v DALNonStandardModesBCD1 /f || true
"$WINE64" reg query "$key" >"$work/key.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
! grep -q DALNonStandardModesBCD "$work/key.txt" || fail "the adapter's values could not be deleted"

quorvane_start "$exe" "$work/program.log"
main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear"

# 1. Other's add button, 1000 wide, 600 high (the X:X dialog takes a height), Ok, Save.
quorvane_click_control "$main" $main_w $main_h 686 160 17 17
dialog=$(quorvane_find_window 'Aspect Ratio X:X' 20) || fail "the add dialog did not open"
xdotool type --delay 40 1000
xdotool key Tab ctrl+a
xdotool type --delay 40 600
quorvane_click_control "$dialog" $dialog_w $dialog_h 16 112 145 25
quorvane_wait_window_gone "$dialog" 10 || fail "the add dialog did not close"
quorvane_click_control "$main" $main_w $main_h 648 328 75 25
box=$(quorvane_find_window Information 20) || fail "no message after Save"
xdotool key Return
quorvane_wait_window_gone "$box" 10 || fail "the save message did not close"
"$WINE64" "$cli" modes --json >"$work/before.json" 2>"$work/cli.log" </dev/null || fail "modes failed"
grep -q '"mode": "1000x600 60Hz"' "$work/before.json" || fail "1000x600 60Hz is not stored"
! offered "$work/before.json" || fail "1000x600 60Hz is offered before the restart"

# 2. Restart display driver (the last item but one), then the offered modes.
system_menu_item 2
box=$(quorvane_find_window Information 30) || fail "no message after the restart"
xdotool key Return
quorvane_wait_window_gone "$box" 10 || fail "the restart message did not close"
"$WINE64" "$cli" modes --json >"$work/after.json" 2>>"$work/cli.log" </dev/null || fail "modes failed after the restart"
offered "$work/after.json" || fail "1000x600 60Hz is not offered after the restart: $(cat "$work/after.json")"
system_menu_item 1
offered=$(quorvane_find_window 'Resolutions offered now - Wine Adapter (\\.\DISPLAY1)' 20) || fail "the offered-modes dialog did not open"
sleep 0.5
quorvane_screenshot "$offered" "$shots/offered-modes.png"
xdotool key Escape
quorvane_wait_window_gone "$offered" 10 || fail "Esc did not close the offered-modes dialog"

# 3. The entry in Other's list, its context menu by the menu key, Try.
try_entry() {
  quorvane_click "$main" $main_w $main_h 620 190
  sleep 0.3
  xdotool key shift+F10
  sleep 0.7
  # "Add resolution...", "Remove", "Try this resolution...": the third.
  xdotool key Down Down Down Return
  keep=$(quorvane_find_window 'Try resolution' 20) || fail "no question after Try"
}
try_entry
wait_size 1000x600 10 || fail "the screen is $(screen_size), not 1000x600, during the try"
sleep 0.5
quorvane_screenshot "$keep" "$shots/keep-resolution.png"

# 4. No answer: the countdown takes the screen back.
wait_size "$former" 25 || fail "the screen is still $(screen_size) after the countdown"
quorvane_wait_window_gone "$keep" 5 || fail "the question stayed after the countdown"

# 5. Again, and Keep: the size stays.
try_entry
wait_size 1000x600 10 || fail "the screen is $(screen_size), not 1000x600, during the second try"
quorvane_click_control "$keep" $keep_w $keep_h 146 76 75 25
quorvane_wait_window_gone "$keep" 10 || fail "Keep did not close the question"
sleep 17
[ "$(screen_size)" = 1000x600 ] || fail "the kept size did not stay: $(screen_size)"

quorvane_close "$program" 20
((QUORVANE_EXIT_CODE == 0)) || fail "the program ended with code $QUORVANE_EXIT_CODE"
echo "restart offered 1000x600 60Hz; the try went back after the countdown; Keep kept it"
echo "screenshots: $shots/offered-modes.png $shots/keep-resolution.png"
