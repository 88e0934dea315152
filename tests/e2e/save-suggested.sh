#!/usr/bin/env bash
# The program end to end, by real mouse and keyboard input under Wine and X:
# start Quorvane.exe, click "Sugested Custom Resolutions" and "Save", confirm
# the message, open the 16:9 add dialog and type a width, close the program,
# and check the three values the save wrote to the adapter's key. Takes
# screenshots of the main window and the dialog on the way, and one of the
# main window at 144 DPI in a second run.
#
# Usage: save-suggested.sh QUORVANE_EXE SCREENSHOT_DIR
# Needs WINEPREFIX (a prefix with its wineserver alive) and DISPLAY, as
# scripts/test.sh provides them.
set -euo pipefail
exe=$1
shots=$2
: "${WINEPREFIX:?needs a Wine prefix (run through scripts/test.sh)}"
: "${DISPLAY:?needs an X display (run through scripts/test.sh)}"
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-ui.sh"

work=$(mktemp -d)
export QUORVANE_WINE_LOG=$work/wine.log
key='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}\0000'
value=DALNonStandardModesBCD
program=Quorvane.exe
main_title=$(quorvane_main_title)
main_w=737 main_h=369
dialog_w=177 dialog_h=205

fail() { quorvane_fail_logs "$work" "$*"; }

# Takes back what the run changed in the prefix, which later tests share; a
# step that fails makes the run fail.
cleanup() {
  local status=$?
  undo() { "$@" || { echo "cleanup: failed: $*" >&2; status=1; }; }
  quorvane_running && quorvane_close "$program" 10
  undo quorvane_reg_delete "$key" "$value"{1..4}
  undo quorvane_reg_delete "$QUORVANE_KEPT_KEY"
  undo quorvane_reg_delete 'HKCU\Control Panel\Desktop' LogPixels
  undo quorvane_ui_unprepare "$program"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# One packed-decimal record: width, height, four zero digits, refresh rate.
record() { printf '%04d%04d0000%04d' "$1" "$2" "$3"; }

# The suggested set in save order: 5:4, 4:3, 16:10, 16:9, Other.
suggested=(
  1024x820 1280x1024
  1024x768 1280x960
  1024x640 1280x800 1440x900 1600x1000 1760x1100 1920x1200
  1024x576 1280x720 1366x768 1440x810 1600x900 1760x990 1920x1080
  1280x768 720x480
)
expected=
for mode in "${suggested[@]}"; do expected+=$(record "${mode%x*}" "${mode#*x}" 60); done
while ((${#expected} < 3 * 128)); do expected+=0; done  # the third value ends in zero bytes

# check_saved FILE: the adapter's key holds the suggested set as a save
# writes it, in three values and no fourth (its listing goes to FILE).
check_saved() {
  "$WINE64" reg query "$key" >"$1" 2>&1 </dev/null || fail "cannot read the adapter key"
  local n want got
  for n in 1 2 3; do
    want=${expected:$(((n - 1) * 128)):128}
    got=$(awk -v name="$value$n" '{sub(/\r$/, "")} $1 == name && $2 == "REG_BINARY" {print $3}' "$1")
    [ "$got" = "$want" ] || fail "$value$n: expected $want, found '${got}'"
  done
  ! grep -q "$value"4 "$1" || fail "$value""4 was written"
}

# clear_values: no custom resolutions on the adapter and none kept (a value
# that is not there is no error; one that stays is).
clear_values() {
  quorvane_reg_delete "$key" "$value"{1..4} || fail "the adapter's values could not be deleted"
  quorvane_reg_delete "$QUORVANE_KEPT_KEY" || fail "the kept sets could not be deleted"
  "$WINE64" reg query "$key" >"$work/cleared.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
  ! grep -q "$value" "$work/cleared.txt" || fail "the adapter's values could not be deleted"
}

quorvane_ui_prepare "$program"
clear_values

quorvane_start "$exe" "$work/program.log"
main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear"

# "Sugested Custom Resolutions" (Label4) fills the five lists.
quorvane_click_control "$main" $main_w $main_h 568 112 154 13
sleep 0.5
quorvane_screenshot "$main" "$shots/main-window.png"

# "Save" (Button1), then Enter on the confirmation.
quorvane_click_control "$main" $main_w $main_h 648 328 75 25
box=$(quorvane_find_window Information 20) || fail "no message after Save"
xdotool key Return
quorvane_wait_window_gone "$box" 10 || fail "the message did not close on Enter"

# The 16:9 add button (JvSpeedButton7) opens the dialog; the width proposes the height.
quorvane_click_control "$main" $main_w $main_h 542 160 17 17
dialog=$(quorvane_find_window 'Aspect Ratio 16:9' 20) || fail "the add dialog did not open"
xdotool type --delay 40 1920
sleep 0.5
quorvane_screenshot "$dialog" "$shots/add-dialog.png"
# "Ok" adds 1920x1080 60Hz, which the list already holds, and closes the dialog.
quorvane_click_control "$dialog" $dialog_w $dialog_h 16 112 145 25
quorvane_wait_window_gone "$dialog" 10 || fail "the add dialog did not close on Ok"

quorvane_close "$program" 20
((QUORVANE_EXIT_CODE == 0)) || fail "the program ended with code $QUORVANE_EXIT_CODE"

check_saved "$work/key.txt"
echo "saved the suggested set: $value""1..3 as expected"

# The main window at 144 DPI, after "Sugested Custom Resolutions": layout,
# fonts and pictures at 1.5 times their size. Every figure of the layout
# scales as the program scales it (rounded to the nearest pixel).
dpi_key='HKCU\Control Panel\Desktop'
scaled() { echo $((($1 * 144 + 48) / 96)); }
# The run shows the scaled window: clicks at the scaled places of the link and
# "Save" must hit them (the places at 96 DPI lie elsewhere), and the window is
# at least the scaled client size.
click_scaled() { quorvane_click_control "$main" "$(scaled $main_w)" "$(scaled $main_h)" \
  "$(scaled "$1")" "$(scaled "$2")" "$(scaled "$3")" "$(scaled "$4")"; }
clear_values
quorvane_wine reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 144 /f
"$WINE64" reg query "$dpi_key" /v LogPixels >"$work/dpi.txt" 2>&1 </dev/null || fail "LogPixels was not set"
grep -q 'LogPixels.*REG_DWORD.*0x90' "$work/dpi.txt" || fail "LogPixels is not 144: $(cat "$work/dpi.txt")"
quorvane_start "$exe" "$work/program-144.log"
main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear at 144 DPI"
read -r width height < <(xwininfo -id "$main" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
((width >= $(scaled $main_w) && height >= $(scaled $main_h))) ||
  fail "the window at 144 DPI is ${width}x$height, smaller than the scaled client area $(scaled $main_w)x$(scaled $main_h)"
click_scaled 568 112 154 13
sleep 0.5
quorvane_screenshot "$main" "$shots/main-window-144dpi.png"
click_scaled 648 328 75 25
box=$(quorvane_find_window Information 20) || fail "no message after Save at 144 DPI"
xdotool key Return
quorvane_wait_window_gone "$box" 10 || fail "the message did not close on Enter at 144 DPI"
quorvane_close "$program" 20
quorvane_wine reg delete "$dpi_key" /v LogPixels /f || fail "cannot take the 144 DPI setting back"
((QUORVANE_EXIT_CODE == 0)) || fail "the program ended with code $QUORVANE_EXIT_CODE at 144 DPI"
check_saved "$work/key-144.txt"
echo "at 144 DPI: the window is ${width}x$height; the scaled link and Save saved the suggested set"

echo "screenshots: $shots/main-window.png $shots/add-dialog.png $shots/main-window-144dpi.png"
