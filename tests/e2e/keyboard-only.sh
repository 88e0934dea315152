#!/usr/bin/env bash
# The program end to end by keyboard alone, with real key events under Wine
# and X and no click: pick the first of two adapters in the drop-down list,
# Insert in the 16:9 list opens its add dialog, type a width, Tab to "Ok"
# and Enter; back in the list, Home and Delete remove its first entry; Tab
# round to "Save", Enter, Enter on the message, Alt+F4. The values stored
# for the adapter must be the lists as edited. Then a screenshot of the main
# window under a high-contrast colour scheme, from the test build that takes
# high contrast as on.
#
# Usage: keyboard-only.sh QUORVANE_EXE HIGH_CONTRAST_EXE SCREENSHOT_DIR
# Needs WINEPREFIX (a prefix with its wineserver alive) and DISPLAY, as
# scripts/test.sh provides them.
set -euo pipefail
exe=$1
contrast_exe=$2
shots=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-ui.sh"
quorvane_e2e_begin
work=$QUORVANE_WORK
key=$QUORVANE_ADAPTER_CLASS'\0000'
extra=$QUORVANE_ADAPTER_CLASS'\0001'  # a second adapter, made up for the run
value=DALNonStandardModesBCD
program=Quorvane.exe
contrast_program=$(basename "$contrast_exe")
main_title='Quorvane v.1.0.0'
themes='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'

# Windows' "High Contrast Black" scheme, as far as the program draws with it.
high_contrast=(
  ButtonFace='0 0 0' ButtonText='255 255 255' WindowText='255 255 255' Window='0 0 0'
  Hilight='26 235 255' HilightText='0 0 0' HotTrackingColor='255 255 0' GrayText='63 242 63'
  ButtonShadow='255 255 255' ButtonHilight='255 255 255' ButtonLight='255 255 255'
  ButtonDkShadow='255 255 255' ActiveTitle='26 235 255' TitleText='0 0 0'
  InactiveTitle='0 0 0' InactiveTitleText='255 255 255' WindowFrame='255 255 255'
  Menu='0 0 0' MenuText='255 255 255' MenuHilight='26 235 255' Background='0 0 0'
)

fail() { quorvane_fail_logs "$work" "$*"; }

# Takes back what the run changed in the prefix, which later tests share; a
# step that fails makes the run fail.
cleanup() {
  local status=$?
  undo() { "$@" || { echo "cleanup: failed: $*" >&2; status=1; }; }
  quorvane_running && quorvane_close "$program" 10
  quorvane_running && quorvane_close "$contrast_program" 10
  undo quorvane_reg_delete "$key" "$value"{1..3}
  undo quorvane_reg_delete "$QUORVANE_KEPT_KEY"
  undo quorvane_reg_delete "$extra"
  undo quorvane_ui_colours "${QUORVANE_UI_COLOURS[@]}"
  undo quorvane_wine reg add "$themes" /v ThemeActive /d 1 /f
  undo quorvane_ui_unprepare "$program" "$contrast_program"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# A 64-byte value holding the records given as WIDTHxHEIGHT (60 Hz).
block() {
  local mode hex=
  for mode in "$@"; do hex+=$(quorvane_mode_record "${mode%x*}" "${mode#*x}" 60); done
  while ((${#hex} < 128)); do hex+=0; done
  echo "$hex"
}
# xdotool key with a pause after it, so that each key is handled before the next.
press() { xdotool key --delay 120 "$@"; sleep 0.3; }

quorvane_ui_prepare "$program" "$contrast_program"
# No stored resolutions to begin with, and none kept (a value that is not
# there is no error; one that stays is).
quorvane_reg_delete "$key" "$value"{1..3} || fail "the adapter's values could not be deleted"
quorvane_reg_delete "$QUORVANE_KEPT_KEY" || fail "the kept sets could not be deleted"
"$WINE64" reg query "$key" >"$work/before.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
! grep -q "$value" "$work/before.txt" || fail "the adapter's values could not be deleted"
quorvane_wine reg add "$key" /v "${value}1" /t REG_BINARY /d "$(block 1024x768 1280x720 1366x768)" /f
quorvane_wine reg add "$extra" /v DriverDesc /d "Example Graphics 7800 Series" /f

quorvane_start "$exe" "$work/program.log"
main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear"
# The window has the keyboard as a user's starting program would; no click.
xdotool windowfocus --sync "$main" || fail "the main window did not take the keyboard"
sleep 0.5

# Save has the focus. Tab to the adapters; Up picks the first one (0000),
# the last one (the made-up 0001, no values) being selected at start.
press Tab Up
# Tab through the 5:4, 4:3 and 16:10 lists to the 16:9 list; Insert opens its dialog.
press Tab Tab Tab Tab Insert
dialog=$(quorvane_find_window 'Aspect Ratio 16:9' 20) || fail "Insert in the 16:9 list opened no add dialog"
xdotool type --delay 80 1600
sleep 0.3
# Width, height, refresh rate, Ok: Enter on the focused "Ok" adds 1600x900 60Hz.
press Tab Tab Tab Return
quorvane_wait_window_gone "$dialog" 10 || fail "the add dialog did not close on Enter at Ok"
# Back in the 16:9 list: Home selects 1280x720 60Hz, Delete removes it.
press Home Delete
# Tab past the Other list to Save; Enter saves, Enter answers the message.
press Tab Tab Return
box=$(quorvane_find_window Information 20) || fail "no message after Save"
press Return
quorvane_wait_window_gone "$box" 10 || fail "the message did not close on Enter"
press alt+F4
end=$((SECONDS + 20))
while quorvane_running && ((SECONDS < end)); do sleep 0.2; done
quorvane_running && fail "Alt+F4 did not end the program"
quorvane_close "$program" 5

"$WINE64" reg query "$key" >"$work/key.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
want=$(block 1024x768 1366x768 1600x900)
got=$(awk -v name="${value}1" '{sub(/\r$/, "")} $1 == name && $2 == "REG_BINARY" {print $3}' "$work/key.txt")
[ "$got" = "$want" ] || fail "${value}1: expected $want, found '${got}'"
! grep -q "${value}2" "$work/key.txt" || fail "${value}2 was written"
"$WINE64" reg query "$extra" >"$work/extra.txt" 2>&1 </dev/null || fail "cannot read the other adapter's key"
! grep -q "$value" "$work/extra.txt" || fail "the other adapter got values"
echo "by keyboard alone: ${value}1 holds 1024x768, 1366x768 and 1600x900 at 60 Hz"

# The main window under a high-contrast scheme, showing what was saved. As
# on Windows, a high-contrast scheme comes without the visual style (whose
# colours Wine would take over the scheme's).
quorvane_wine reg delete "$extra" /f || fail "cannot remove the other adapter's key"
quorvane_wine reg add "$themes" /v ThemeActive /d 0 /f
quorvane_ui_colours "${high_contrast[@]}"
quorvane_start "$contrast_exe" "$work/contrast.log"
main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear under high contrast"
sleep 1
quorvane_screenshot "$main" "$shots/main-window-high-contrast.png"
quorvane_close "$contrast_program" 20
((QUORVANE_EXIT_CODE == 0)) || fail "the high-contrast build ended with code $QUORVANE_EXIT_CODE"
echo "screenshot: $shots/main-window-high-contrast.png"
