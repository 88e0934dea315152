#!/usr/bin/env bash
# DLLs planted beside the programs are never loaded. A marker DLL
# (MarkerDll.cpp), which leaves NAME.dll.loaded beside itself when a process
# loads it, is copied under the name of each DLL below beside Quorvane.exe
# and beside quorvane-cli.exe, with Wine told to prefer a DLL found on disk
# over its own (WINEDLLOVERRIDES=NAME=n,b, the order Windows itself has).
# The program is driven through start-up, the add dialog, "Resolutions
# offered now" and a driver restart (ProgramDriver.cpp), the command-line
# tool through its live commands; no marker may appear. A first run checks
# that a planted DLL is found at all where a program searches its own folder.
#
# Usage: planted-dlls.sh QUORVANE_EXE CLI_EXE MARKER_DLL DRIVER_EXE
# Needs WINEPREFIX (its wineserver alive) and DISPLAY, as scripts/test.sh
# provides them.
set -euo pipefail
program=$1 cli=$2 marker=$3 driver=$4
: "${WINEPREFIX:?needs a Wine prefix (run through scripts/test.sh)}"
: "${DISPLAY:?needs an X display (run through scripts/test.sh)}"
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"

# DLLs that the programs, or the system DLLs they use, load on Windows or
# under Wine and that are no known DLLs, and the two known ones that the
# programs load themselves (setupapi, shell32). Left out are the DLLs that
# Wine's own system DLLs import before a program's first instruction, which
# no program can keep from its folder under Wine: imm32 and msctf (known
# DLLs on Windows, which Wine does not treat as such) and version (which
# Wine's user32 imports; Windows' user32 does not).
names=(
  msimg32 uxtheme comctl32 dwmapi cfgmgr32 setupapi shell32 winmm dbghelp cryptbase propsys profapi
  userenv wtsapi32 winsta oleacc iphlpapi secur32 sspicli dxgi d3d11 opengl32 winspool devobj newdev
  wintrust crypt32 bcrypt ncrypt netapi32 powrprof kernel.appcore textinputframework coremessaging
  windows.storage
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tr -d '\r' <"$log" | tail -30; }; done
  exit 1
}
plant() { # folder
  local name
  for name in "${names[@]}"; do cp "$marker" "$1/$name.dll"; done
}
loaded() { # folder: the markers left there
  find "$1" -name '*.dll.loaded' -printf '%f\n' | sed 's/\.loaded$//' | sort
}
# Kept: the overrides of the test run (no Mono or Gecko installer prompts).
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}$(IFS=,; echo "${names[*]}")=n,b"
export WINEDLLOVERRIDES
win() { # log, program, arguments...: runs under Wine, output to the log
  local log=$1
  shift
  "$WINE64" "$@" >>"$log" 2>&1 </dev/null
}

# The planted DLL is found where a program looks in its own folder.
mkdir "$work/control"
cp "$driver" "$work/control/ProgramDriver.exe"
plant "$work/control"
win "$work/control.log" "$work/control/ProgramDriver.exe" --search uxtheme.dll ||
  fail "the search of a plain LoadLibrary did not load a planted DLL"
loaded "$work/control" | grep -qxF uxtheme.dll ||
  fail "control: no marker of uxtheme.dll; found: $(loaded "$work/control")"

# The window program: start-up, both dialogs, a restart, closing.
mkdir "$work/program"
cp "$program" "$work/program/Quorvane.exe"
plant "$work/program"
win "$work/program.log" "$driver" "Z:$work/program/Quorvane.exe" || fail "the program was not driven through its steps"
found=$(loaded "$work/program")
[ -z "$found" ] || fail "Quorvane.exe loaded DLLs planted beside it: $found"

# The command-line tool's live commands, a write and its undoing among them.
mkdir "$work/cli"
cp "$cli" "$work/cli/quorvane-cli.exe"
plant "$work/cli"
tool=$work/cli/quorvane-cli.exe
mode='1234x777 60Hz'
for command in "adapters" "show --adapter 0000" "modes --adapter 0000" "export - --adapter 0000" \
  "add --adapter 0000" "remove --adapter 0000"; do
  read -r -a words <<<"$command"
  case ${words[0]} in add | remove) words+=("$mode") ;; esac
  win "$work/cli.log" "$tool" "${words[@]}" || fail "quorvane-cli $command failed"
done
# A restart and a trial may be refused under Wine; they still load what they use.
win "$work/cli.log" "$tool" restart --adapter 0000 || echo "quorvane-cli restart ended with $? (output in its log)"
win "$work/cli.log" "$tool" try '640x480 60Hz' --seconds 1 --adapter 0000 ||
  echo "quorvane-cli try ended with $? (output in its log)"
found=$(loaded "$work/cli")
[ -z "$found" ] || fail "quorvane-cli.exe loaded DLLs planted beside it: $found"

echo "no planted DLL was loaded (${#names[@]} names beside Quorvane.exe and quorvane-cli.exe)"
