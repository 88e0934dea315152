#!/usr/bin/env bash
# The window's notice of resolutions a driver reinstall removed, with real
# key events under Wine and X: a set saved with quorvane-cli is kept; the
# adapter's values are deleted and its DriverVersion changed; at its start
# the window tells it (the text read from outside, as a screen reader reads
# it), Enter on Restore puts the values back byte for byte and Enter answers
# the message a save gives. A second loss answered Not now (Esc) is not asked again
# at the next start; Forget drops the kept set.
#
# Usage: kept-notice.sh QUORVANE_EXE QUORVANE_CLI_EXE WINDOW_TEXT_EXE
# Needs WINEPREFIX (a prefix with its wineserver alive) and DISPLAY.
set -euo pipefail
exe=$1
cli=$2
window_text=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-ui.sh"
quorvane_e2e_begin
work=$QUORVANE_WORK
key=$QUORVANE_ADAPTER_CLASS'\0000'
value=DALNonStandardModesBCD
kept='HKLM\Software\Quorvane\Kept resolutions'
program=Quorvane.exe
main_title='Quorvane v.1.0.0'
notice_title='Custom resolutions lost'

fail() { quorvane_fail_logs "$work" "$*"; }

version_before=
cleanup() {
  local status=$?
  undo() { "$@" || { echo "cleanup: failed: $*" >&2; status=1; }; }
  quorvane_running && quorvane_close "$program" 10
  undo quorvane_reg_delete "$key" "$value"{1..4}
  [ -z "$version_before" ] || undo quorvane_wine reg add "$key" /v DriverVersion /d "$version_before" /f
  undo quorvane_reg_delete "$kept"
  undo quorvane_ui_unprepare "$program"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

press() { xdotool key --delay 120 "$@"; quorvane_pause 0.3; }
values() {  # the adapter's run as reg prints it
  "$WINE64" reg query "$key" >"$work/key.txt" 2>&1 </dev/null || fail "cannot read the adapter key"
  tr -d '\r' <"$work/key.txt" | { grep "$value" || [ $? -eq 1 ]; }  # none is no error
}
lose() {  # a driver reinstall as the registry sees it
  quorvane_reg_delete "$key" "$value"{1..4} || fail "the adapter's values could not be deleted"
  quorvane_wine reg add "$key" /v DriverVersion /d "$1" /f
}
start() {
  quorvane_start "$exe" "$work/program-$1.log"
  main=$(quorvane_find_window "$main_title" 60) || fail "the main window did not appear"
}
notice() {  # notice WHEN: waits for the notice and gives it the keyboard
  if ! notice=$(quorvane_find_window "$notice_title" 60); then
    "$WINE64" "$cli" kept >"$work/kept-then.txt" 2>&1 </dev/null || echo "(exit $?)" >>"$work/kept-then.txt"
    "$WINE64" "$window_text" "$notice_title" 103 >"$work/notice-then.txt" 2>&1 </dev/null ||
      echo "(exit $?)" >>"$work/notice-then.txt"
    fail "no notice $1 on the X display; quorvane-cli kept says: $(tr -d '\r' <"$work/kept-then.txt");" \
      "by its Windows title: $(tr -d '\r' <"$work/notice-then.txt")"
  fi
  xdotool windowfocus --sync "$notice" || fail "the notice did not take the keyboard"
  quorvane_pause 0.5
}

quorvane_ui_prepare "$program"
quorvane_reg_delete "$kept" || fail "the kept sets could not be deleted"
# DriverVersion may be absent: then there is nothing to put back.
"$WINE64" reg query "$key" /v DriverVersion >"$work/version.txt" 2>&1 </dev/null || true
version_before=$(tr -d '\r' <"$work/version.txt" | awk '$1 == "DriverVersion" {print $3}')
"$WINE64" "$cli" suggest --adapter 0000 >"$work/cli.log" 2>&1 </dev/null || fail "quorvane-cli suggest failed"
grep -q "saved 19 resolutions" "$work/cli.log" || fail "quorvane-cli did not save"
saved=$(values)
[ -n "$saved" ] || fail "nothing was saved"

lose 99.1.2.3
start restore
notice "of the lost resolutions"
"$WINE64" "$window_text" "$notice_title" 103 >"$work/message.txt" 2>>"$work/window-text.log" </dev/null ||
  fail "the notice's text could not be read"
grep -q "The 19 resolutions you saved for Wine Adapter on .* are no longer in its driver's settings; the driver changed from .* to 99.1.2.3." "$work/message.txt" ||
  fail "the notice says: $(cat "$work/message.txt")"
for id in 100:Restore 101:'Not now' 102:Forget; do
  "$WINE64" "$window_text" "$notice_title" "${id%%:*}" >"$work/button.txt" 2>>"$work/window-text.log" </dev/null
  [ "$(tr -d '\r&' <"$work/button.txt")" = "${id#*:}" ] || fail "button ${id%%:*} is named '$(cat "$work/button.txt")'"
done
press Return
box=$(quorvane_find_window Information 30) || fail "no message after Restore"
# The message of a save, with its note on the restart (the text of the box's
# static control, 0xFFFF).
"$WINE64" "$window_text" Information 65535 >"$work/saved.txt" 2>>"$work/window-text.log" </dev/null ||
  fail "the message's text could not be read"
grep -q "^Custom resolutions saved." "$work/saved.txt" || fail "the message after Restore says: $(cat "$work/saved.txt")"
grep -q "take effect after re-boot" "$work/saved.txt" || fail "the message after Restore says: $(cat "$work/saved.txt")"
press Return
quorvane_wait_window_gone "$box" 10 || fail "the message did not close on Enter"
[ "$(values)" = "$saved" ] || fail "Restore did not put back the values: $(values)"
quorvane_close "$program" 20
echo "Restore: the 19 resolutions are back, byte for byte"

# Again, answered Not now: not asked a second time for the same loss.
lose 99.1.2.4
start notnow
notice "of the second loss"
press Escape
quorvane_wait_window_gone "$notice" 10 || fail "Esc did not answer Not now"
[ -z "$(values)" ] || fail "Not now wrote values"
quorvane_close "$program" 20
start again
! quorvane_find_window "$notice_title" 10 >/dev/null || fail "the same loss was asked about twice"
quorvane_close "$program" 20
echo "Not now: asked once"

# A new driver is a new change: asked again; Forget drops the kept set.
lose 99.1.2.5
start forget
notice "after the next change"
press alt+f
quorvane_wait_window_gone "$notice" 10 || fail "Alt+F did not answer Forget"
quorvane_close "$program" 20
"$WINE64" "$cli" kept >"$work/kept.txt" 2>&1 </dev/null || fail "quorvane-cli kept failed"
grep -q "No resolutions are kept" "$work/kept.txt" || fail "Forget left: $(cat "$work/kept.txt")"
echo "Forget: the kept set is gone"
