#!/usr/bin/env bash
# The release's 32-bit program on 64-bit Wine with its 32-bit side, inside
# the test virtual machine (scripts/vm/run.sh boots it and gives this folder
# tree on a tmpfs copy of its share). Seven groups, each ending in one line
# "PASS: vm N: what" or "FAIL: vm N: what (why)", then "N passed, N failed".
#
# The share holds release/ (the zip's files, unpacked), release/*.msi, the
# x86_64 build of the program as reference/Quorvane.exe, and tools/
# (window-text.exe, WindowText.exe, x-set-edid). Screenshots and logs go to OUT.
# Usage: in-vm.sh OUT
set -uo pipefail
out=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
release=$root/release
reference=$root/reference
tools=$root/tools
mkdir -p "$out"
unset DISPLAY
# Programs start slowly under emulation: every wait of the helpers is longer.
export QUORVANE_TIME_SCALE=4
source "$root/scripts/wine-env.sh"
source "$root/scripts/wine-ui.sh"
source "$root/scripts/xorg-dummy.sh"
export QUORVANE_WINE_LOG=$out/wine.log
program=Quorvane.exe
title=$(quorvane_main_title)
adapter=${QUORVANE_ADAPTER_CLASS}'\0000'
monitor_edid=$root/tests/data/edid/dell-2408wfp-dp
passed=0 failed=0

# group N WHAT FUNCTION: runs the function in a subshell (its exit or a
# failed step ends only the group) and says how it went.
group() {
  local start=$SECONDS reason status
  # The file "groups" beside the tests (scripts/vm/run.sh writes it from
  # QUORVANE_VM_GROUPS) can name the groups to run, for a developer's quicker turn.
  if grep -q '[0-9]' "$root/groups" 2>/dev/null && ! grep -qw "$1" "$root/groups"; then return 0; fi
  echo "---- vm $1: $2"
  (set -e; "$3") >"$out/group-$1.log" 2>&1
  status=$?
  if ((status == 0)); then
    echo "PASS: vm $1: $2 ($((SECONDS - start)) s)"
    passed=$((passed + 1))
  else
    reason=$(grep -a '^FAIL: ' "$out/group-$1.log" | tail -1)
    echo "FAIL: vm $1: $2 ($((SECONDS - start)) s) ${reason#FAIL: }"
    sed 's/^/  | /' "$out/group-$1.log" | tail -40
    quorvane_wine taskkill /f /im "$program" || true
    failed=$((failed + 1))
  fi
}
fail() { echo "FAIL: $*"; exit 1; }
# wine_out FILE PROGRAM ARGS...: runs a Windows program, its output in FILE.
wine_out() { local file=$1; shift; "$WINE64" "$@" >"$file" 2>&1 </dev/null; }
# controls TITLE FILE: what the window TITLE shows, a control a line.
controls() { wine_out "$2" "$tools/window-text.exe" "$1" || fail "no window '$1': $(cat "$2")"; tr -d '\r' <"$2" >"$2.txt"; }
# start EXE: starts the program, waits for its main window, sets $main.
start() {
  quorvane_start "$1" "$out/program-$(basename "$(dirname "$1")").log"
  main=$(quorvane_find_window "$title" 90) || fail "the main window of $1 did not appear"
  sleep 1
}
stop() {
  quorvane_close "$program" 30
  ((QUORVANE_EXIT_CODE == 0)) || fail "the program ended with code $QUORVANE_EXIT_CODE"
}
# system_menu STEPS: the main window's system menu, the item STEPS up from the first.
# Its last three items, counted from the end: "Resolutions for this monitor…",
# "Resolutions offered now…", "Restart display driver".
menu_offered=2 menu_restart=3
system_menu() { quorvane_system_menu "$main" "$1" || fail "cannot focus the main window"; }
# answer_box TITLE FILE: the message box TITLE shows a text (its controls to
# FILE.txt), and is answered OK.
answer_box() {
  wine_out "$2" "$tools/window-text.exe" "$1" --ok || fail "no message '$1', or it did not close: $(cat "$2")"
  tr -d '\r' <"$2" >"$2.txt"
}

# ---- 1. the main window -----------------------------------------------------
# The i686 program shows its window with Wine's adapter; its controls (class,
# place, text) are the x86_64 build's; the links in the link colour.
main_window() {
  start "$release/Quorvane.exe"
  quorvane_screenshot "$main" "$out/main-window-32bit.png"
  controls "$title" "$out/controls-x86"
  stop
  start "$reference/Quorvane.exe"
  controls "$title" "$out/controls-x64"
  stop
  grep -q '^ComboBox|.*|Wine Adapter$' "$out/controls-x86.txt" || fail "no adapter in the window: $(cat "$out/controls-x86.txt")"
  (($(wc -l <"$out/controls-x86.txt") > 20)) || fail "too few controls: $(cat "$out/controls-x86.txt")"
  diff "$out/controls-x64.txt" "$out/controls-x86.txt" || fail "the controls differ from the x86_64 build's"
  # HotTrackingColor 0 102 204: the two links are drawn in it.
  # (grep reads all: with pipefail, grep -q ending early would fail convert)
  convert "$out/main-window-32bit.png" -unique-colors txt:- | grep -ci '#0066CC' >/dev/null ||
    fail "no link colour in the screenshot"
  echo "$(wc -l <"$out/controls-x86.txt") controls, as in the x86_64 build"
}

# ---- 2. real input ---------------------------------------------------------
# The end-to-end scripts of the x86_64 build, on the 32-bit program: the
# suggested set and Save, the add dialog, 144 DPI; by keyboard alone, add,
# remove, Save (each checks the stored bytes); then a trial's keep dialog.
real_input() {
  bash "$root/tests/e2e/save-suggested.sh" "$release/Quorvane.exe" "$out/shots" || fail "save-suggested.sh"
  bash "$root/tests/e2e/keyboard-only.sh" "$release/Quorvane.exe" "$release/Quorvane.exe" "$out/shots" ||
    fail "keyboard-only.sh"
  # 1024x768 60Hz is offered by the test display: try it from the 4:3 list and keep it.
  quorvane_wine reg add "$adapter" /v DALNonStandardModesBCD1 /t REG_BINARY /f \
    /d "$(quorvane_mode_record 1024 768 60)$(printf '0%.0s' {1..112})"
  start "$release/Quorvane.exe"
  quorvane_click "$main" 737 369 220 190
  sleep 0.5
  xdotool key shift+F10
  sleep 1
  xdotool key Down Down Down Return
  keep=$(quorvane_find_window 'Try resolution' 60) || fail "no question after Try"
  quorvane_screenshot "$keep" "$out/keep-32bit.png"
  [ "$(xrandr | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')" = 1024x768 ] ||
    fail "the screen is not 1024x768 during the try"
  quorvane_click_control "$keep" 320 113 146 76 75 25
  quorvane_wait_window_gone "$keep" 20 || fail "Keep did not close the question"
  stop
  [ "$(xrandr | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')" = 1024x768 ] ||
    fail "the kept size did not stay"
  xrandr -s 1280x1024
  quorvane_reg_delete "$adapter" DALNonStandardModesBCD1 || fail "cannot clear the adapter"
}

# ---- 3. the driver restart from the 32-bit window -------------------------
# Handed to x64\quorvane-cli.exe, whose outcome the window shows; without
# x64\ the message says the tool is missing. x86\quorvane-cli.exe, itself a
# WOW64 process, hands over to x64\ too, and says the same without it.
restart() {
  local copy=/tmp/restart-copy
  rm -rf "$copy" && cp -r "$release" "$copy"
  wine_out "$out/restart-x64.txt" "$copy/x64/quorvane-cli.exe" restart --adapter 0000 ||
    fail "x64\\quorvane-cli.exe restart failed: $(cat "$out/restart-x64.txt")"
  tr -d '\r' <"$out/restart-x64.txt" | sed 's/^quorvane-cli: error: //' >"$out/restart-x64.msg"
  start "$copy/Quorvane.exe"
  # The tool's process, seen while the window waits for it.
  # (set +e: a look that finds nothing must not end the watcher)
  (set +e; while :; do ps -eo args | grep -a '[x]64.quorvane-cli.exe.*restart --adapter 0000'; sleep 0.2; done) >"$out/restart-ps.txt" 2>&1 &
  local watcher=$!
  system_menu $menu_restart
  answer_box Information "$out/restart-window"
  kill "$watcher"
  stop
  grep -q . "$out/restart-ps.txt" || fail "x64\\quorvane-cli.exe restart did not run"
  grep -qF "Static|" "$out/restart-window.txt" || fail "the message has no text"
  grep -qF "$(head -1 "$out/restart-x64.msg")" "$out/restart-window.txt" ||
    fail "the window showed '$(cat "$out/restart-window.txt")', the 64-bit tool said '$(cat "$out/restart-x64.msg")'"
  rm -r "$copy/x64"
  start "$copy/Quorvane.exe"
  system_menu $menu_restart
  answer_box Quorvane "$out/restart-missing"
  stop
  grep -qF 'the 64-bit tool x64\quorvane-cli.exe is missing' "$out/restart-missing.txt" ||
    fail "without x64\\ the window said: $(cat "$out/restart-missing.txt")"
  # x86\quorvane-cli.exe, itself a WOW64 process, hands over to x64\ beside its folder.
  wine_out "$out/restart-x86.txt" "$release/x86/quorvane-cli.exe" restart --adapter 0000 ||
    fail "x86\\quorvane-cli.exe restart failed: $(cat "$out/restart-x86.txt")"
  diff <(tr -d '\r' <"$out/restart-x64.txt") <(tr -d '\r' <"$out/restart-x86.txt") ||
    fail "x86\\quorvane-cli.exe restart said '$(cat "$out/restart-x86.txt")', x64\\ said '$(cat "$out/restart-x64.txt")'"
  if wine_out "$out/restart-x86-alone.txt" "$copy/x86/quorvane-cli.exe" restart --adapter 0000; then
    fail "x86\\quorvane-cli.exe restart without x64\\ succeeded in a WOW64 process"
  fi
  grep -qF 'the 64-bit tool x64\quorvane-cli.exe is missing' "$out/restart-x86-alone.txt" ||
    fail "x86\\quorvane-cli.exe restart without x64\\ said: $(cat "$out/restart-x86-alone.txt")"
}

# ---- 4. the monitor path --------------------------------------------------
# On the test display with a real monitor's EDID: the offered-modes dialog of
# the 32-bit program names the monitor and gives the verdicts, as the x86_64
# build's does; x86\quorvane-cli.exe check says what x64\ says.
monitor() {
  local build
  quorvane_wine reg add "$adapter" /v DALNonStandardModesBCD1 /t REG_BINARY /f \
    /d "$(quorvane_mode_record 1920 1080 144)$(quorvane_mode_record 1366 768 60)$(printf '0%.0s' {1..96})"
  local dialog='Resolutions offered now - Wine Adapter (\\.\DISPLAY1)' window
  for build in release reference; do
    start "$root/$build/Quorvane.exe"
    system_menu $menu_offered
    window=$(quorvane_find_window "$dialog" 60) || fail "the offered-modes dialog of $build did not open"
    [ "$build" = reference ] || quorvane_screenshot "$window" "$out/offered-32bit.png"
    controls "$dialog" "$out/offered-$build"
    xdotool key Escape
    quorvane_wait_window_gone "$window" 20 || fail "Esc did not close the offered-modes dialog"
    stop
  done
  grep -qF 'DELL 2408WFP' "$out/offered-release.txt" || fail "the dialog names no monitor: $(cat "$out/offered-release.txt")"
  diff "$out/offered-reference.txt" "$out/offered-release.txt" || fail "the dialog differs from the x86_64 build's"
  wine_out "$out/check-x86.txt" "$release/x86/quorvane-cli.exe" check --adapter 0000 || fail "x86 check failed"
  wine_out "$out/check-x64.txt" "$release/x64/quorvane-cli.exe" check --adapter 0000 || fail "x64 check failed"
  grep -q "144 Hz is above the monitor's 76 Hz" "$out/check-x86.txt" || fail "check gives no verdict: $(cat "$out/check-x86.txt")"
  diff "$out/check-x64.txt" "$out/check-x86.txt" || fail "x86 check differs from x64's"
  quorvane_reg_delete "$adapter" DALNonStandardModesBCD1 || fail "cannot clear the adapter"
}

# ---- 5. the MSI -------------------------------------------------------------
msi() {
  local msi dir=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Quorvane link
  msi=$(ls "$release"/*.msi)
  wine_out "$out/msi-install.txt" msiexec /i "Z:${msi//\//\\}" /qn || fail "msiexec /i failed: $(cat "$out/msi-install.txt")"
  [ -f "$dir/Quorvane.exe" ] && [ -f "$dir/x64/quorvane-cli.exe" ] && [ -f "$dir/x86/quorvane-cli.exe" ] ||
    fail "not installed into Program Files (x86)\\Quorvane: $(find "$WINEPREFIX/drive_c" -name Quorvane.exe)"
  # The Start menu of all users or of this one, as the installation is per machine or per user.
  link=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/*' -name 'Quorvane.lnk' | head -1)
  [ -n "$link" ] || fail "no Start-menu shortcut"
  # The link's paths, ANSI or UTF-16 (its zero bytes taken out).
  tr -d '\0' <"$link" | tr -c '[:print:]' '\n' >"$out/shortcut.txt"
  grep -qiF 'Program Files (x86)\Quorvane\Quorvane.exe' "$out/shortcut.txt" ||
    fail "the shortcut does not point at the 32-bit program: $(cat "$out/shortcut.txt")"
  start "$dir/Quorvane.exe"
  stop
  wine_out "$out/msi-uninstall.txt" msiexec /x "Z:${msi//\//\\}" /qn || fail "msiexec /x failed"
  [ ! -e "$dir/Quorvane.exe" ] || fail "the uninstall left Quorvane.exe"
  [ ! -e "$link" ] || fail "the uninstall left the shortcut"
}

# ---- 6. the x86 command-line tool -------------------------------------------
# adapters, show, add, export, import on the live registry and on a .reg
# file: the same output and bytes as the x64 build.
cli() {
  local arch place
  for arch in x86 x64; do
    place=$out/cli-$arch
    mkdir -p "$place"
    cp "$root/examples/demo.reg" "$place/demo.reg"
    quorvane_reg_delete "$adapter" DALNonStandardModesBCD{1..3} || fail "cannot clear the adapter"
    run() {  # run NAME ARGS...: one command of the tool, its output and code in NAME.txt
      local name=$1; shift
      local code=0
      (cd "$place" && "$WINE64" "$release/$arch/quorvane-cli.exe" "$@" >"$name.txt" 2>&1 </dev/null) || code=$?
      echo "exit $code" >>"$place/$name.txt"
    }
    run adapters adapters
    run show-live show --adapter 0000
    run add-live add "2560x1080 60Hz" "1280x1024 75Hz" --adapter 0000
    run show-live-2 show --adapter 0000
    run export-live export live.reg --adapter 0000
    quorvane_reg_delete "$adapter" DALNonStandardModesBCD{1..3} || fail "cannot clear the adapter"
    run import-live import live.reg --adapter 0000
    wine_out "$place/key.txt" reg query "$adapter"
    grep -a DALNonStandard "$place/key.txt" | tr -d '\r' >"$place/values.txt"
    run adapters-file --registry demo.reg adapters
    run add-file --registry demo.reg add "2560x1080 60Hz" "1280x1024 75Hz"
    run show-file --registry demo.reg show
    run export-file --registry demo.reg export graphics.reg
    run import-file --registry demo.reg import live.reg --adapter 0001
    rm -f "$place/key.txt"
  done
  grep -q '^0000  Wine Adapter' "$out/cli-x86/adapters.txt" || fail "x86 adapters: $(cat "$out/cli-x86/adapters.txt")"
  grep -q 'DALNonStandardModesBCD1' "$out/cli-x86/values.txt" || fail "import wrote no values"
  diff -r "$out/cli-x64" "$out/cli-x86" || fail "the x86 tool's output or files differ from the x64 tool's"
}

# ---- 7. the notice of resolutions a driver reinstall removed ----------------
# The end-to-end script of the x86_64 build, on the 32-bit program and the
# x86 tool: a set saved by the tool is kept; the adapter's values deleted and
# its DriverVersion changed; the window's notice by real keys: Restore puts
# the values back byte for byte, Not now is asked once, Forget drops the set.
kept_notice() {
  bash "$root/tests/e2e/kept-notice.sh" "$release/Quorvane.exe" "$release/x86/quorvane-cli.exe" \
    "$tools/WindowText.exe" || fail "kept-notice.sh"
}

# ---- the test display, Wine, the groups -------------------------------------
start_all=$SECONDS
xorg_dummy_start "$out/x" || { echo "FAIL: vm: no test display"; exit 1; }
"$tools/x-set-edid" "$monitor_edid" || { echo "FAIL: vm: the test display took no EDID"; exit 1; }
# The prefix made when the image was prepared.
wine_start /root/.wine || { echo "FAIL: vm: Wine does not start"; exit 1; }
# No window manager on the test display: Wine draws the title bars (the
# end-to-end scripts set this per program and take it back).
quorvane_wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
quorvane_ui_prepare "$program"
echo "vm: X and Wine ready in $((SECONDS - start_all)) s"
# The quick ones first; real input, the longest, last.
group 6 "x86 quorvane-cli: adapters, show, add, export, import, live and .reg, as the x64 build" cli
group 1 "Quorvane.exe (i686) shows its main window with the adapter, controls as the x86_64 build's" main_window
group 3 "driver restart from the 32-bit window through x64\\quorvane-cli.exe; x64\\ missing; x86 tool" restart
group 4 "monitor path in a 32-bit process: offered-modes dialog and check, as the x86_64 build" monitor
group 5 "MSI into Program Files (x86), shortcut, start, uninstall" msi
group 2 "real input: add by keyboard, save, remove, the suggested set, a trial's keep dialog" real_input
group 7 "the notice of lost resolutions in the 32-bit window: Restore, Not now, Forget by keyboard" kept_notice
wine_stop
xorg_dummy_stop
echo "vm: the groups took $((SECONDS - start_all)) s"
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
