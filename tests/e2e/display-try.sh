#!/usr/bin/env bash
# The display functions end to end, by real X input, on Xorg with the dummy
# driver (a display whose modes can change) under a Wine prefix of its own:
#  0. the dummy output gets a real monitor's EDID (a 56-76 Hz panel,
#     tests/data/edid/dell-2408wfp-dp) through the RandR output property
#     EDID, set by a small libXrandr client (x-set-edid.c); Wine keeps it as
#     the monitor's EDID. quorvane-cli add warns of 1920x1080 144Hz as beyond
#     the monitor (and refuses it with --strict, writing nothing), and adds
#     it and 1366x768 60Hz;
#  1. add 1000x600 60Hz in the window (a mode the test display does not
#     offer) and Save;
#  2. "Restart display driver" from the system menu (the test build's restart
#     is the X stand-in, which offers the stored resolutions as X modes with
#     Quorvane's own CVT timings, so 1366x768 stays 1366 wide): the
#     resolution is now offered; "Resolutions offered now..." names the
#     monitor and shows 1920x1080 144Hz as beyond it, with the reason, and
#     quorvane-cli check says the same;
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
# The test build writes what each dialog shows here.
export QUORVANE_DIALOG_LOG=$work/dialogs.txt
program=QuorvaneStandIn.exe
main_title=$(quorvane_main_title)
main_w=737 main_h=369
dialog_w=177 dialog_h=205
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

# the main window's system menu, the item STEPS up from the first
system_menu_item() {
  quorvane_system_menu "$main" "$1" || fail "cannot give the main window the focus for its system menu"
}

xorg_dummy_start "$work/x" || fail "no test display"
cc -O1 -o "$work/x-set-edid" "$root/tests/e2e/x-set-edid.c" -lXrandr -lX11 || fail "x-set-edid does not build"
"$work/x-set-edid" "$root/tests/data/edid/dell-2408wfp-dp" || fail "the test display took no EDID"
wine_start "$work/prefix" || fail "no Wine prefix"
former=$(screen_size)
[ "$former" = 1280x1024 ] || fail "the test display starts at $former"
quorvane_ui_prepare "$program"
# No stored resolutions to begin with (a value that is not there is no
# error; one that stays is).
quorvane_reg_delete "$key" DALNonStandardModesBCD1 || fail "the adapter's values could not be deleted"
"$WINE64" reg query "$key" >"$work/key.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
! grep -q DALNonStandardModesBCD "$work/key.txt" || fail "the adapter's values could not be deleted"

# 0. The monitor's limits in quorvane-cli add: refused with --strict, a warning without.
if "$WINE64" "$cli" add "1920x1080 144Hz" --adapter 0000 --strict >"$work/strict.out" 2>"$work/strict.err" </dev/null; then
  fail "add --strict took a mode beyond the monitor"
fi
grep -q "1920x1080 144Hz is beyond every known monitor (144 Hz is above the monitor's 76 Hz" "$work/strict.err" ||
  fail "add --strict said: $(cat "$work/strict.err")"
! quorvane_wine reg query "$key" /v DALNonStandardModesBCD1 || fail "add --strict wrote values"
"$WINE64" "$cli" add "1920x1080 144Hz" "1366x768 60Hz" --adapter 0000 >"$work/add.out" 2>"$work/add.err" </dev/null ||
  fail "add failed: $(cat "$work/add.err")"
[ "$(grep -c 'warning: .* is beyond every known monitor' "$work/add.err")" = 1 ] || fail "add warned: $(cat "$work/add.err")"
grep -q "1920x1080 144Hz is beyond" "$work/add.err" || fail "add warned: $(cat "$work/add.err")"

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
# What the dialog shows: the monitor, and the stored 144 Hz mode as beyond it.
grep -qF 'text: \\.\DISPLAY1: DELL 2408WFP (DELA02B), native 1920x1200 59.95Hz, 56-76 Hz, 30-83 kHz, up to 170 MHz' \
  "$work/dialogs.txt" || fail "the dialog names no monitor: $(cat "$work/dialogs.txt")"
grep -q "^row: 1920x1080 144Hz | [^|]* | 144 Hz is above the monitor's 76 Hz; " "$work/dialogs.txt" ||
  fail "the dialog shows no verdict for 1920x1080 144Hz: $(cat "$work/dialogs.txt")"
"$WINE64" "$cli" check --adapter 0000 --json >"$work/check.json" 2>>"$work/cli.log" </dev/null || fail "check failed"
python3 - "$work/check.json" <<'PY' || fail "check says otherwise: $(cat "$work/check.json")"
import json, sys
entries = {e["mode"]: e for e in json.load(open(sys.argv[1]))["entries"]}
beyond = entries["1920x1080 144Hz"]
assert beyond["verdict"] == "beyond" and beyond["output"] == "\\\\.\\DISPLAY1", beyond
assert "144 Hz is above the monitor's 76 Hz" in beyond["reasons"], beyond
assert entries["1366x768 60Hz"]["verdict"] == "within", entries["1366x768 60Hz"]
PY
# The X mode of 1366x768 60Hz is 1366 wide.
# (awk reads to the end: leaving early would end xrandr with SIGPIPE.)
xrandr --verbose >"$work/xrandr.txt"
awk '$1 == "qv_1366x768_60" {found = 1; next} found && !done && $1 == "h:" {print $3; done = 1}' "$work/xrandr.txt" >"$work/width.txt"
[ "$(cat "$work/width.txt")" = 1366 ] || fail "the X mode of 1366x768 60Hz is $(cat "$work/width.txt") wide"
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
