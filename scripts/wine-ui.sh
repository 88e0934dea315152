# shellcheck shell=bash
# shellcheck disable=SC2034  # QUORVANE_PID and QUORVANE_EXIT_CODE are read by the scripts that source this
# Sourced after scripts/wine-env.sh (WINEPREFIX and DISPLAY set, one
# wineserver alive): starts the Windows program under Wine, finds its windows
# on the X display, clicks at client coordinates, takes screenshots and
# closes the program again. Every wait is bounded.
#
# On a bare X server (Xvfb, no window manager) Wine is asked to draw the
# programs' own title bars, so windows and screenshots look as on Windows;
# the click helpers work either way.

QUORVANE_UI_APP_KEY='HKCU\Software\Wine\AppDefaults'
QUORVANE_PID=
QUORVANE_EXIT_CODE=0  # set by quorvane_close
# Every wait below lasts this many times its seconds: more than 1 where
# programs start slowly (the test virtual machine's emulation sets 4).
QUORVANE_TIME_SCALE=${QUORVANE_TIME_SCALE:-1}

# The display-adapter class key, below which each adapter has its subkey.
QUORVANE_ADAPTER_CLASS='HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E968-E325-11CE-BFC1-08002BE10318}'

# quorvane_e2e_begin: fails unless WINEPREFIX and DISPLAY are set (as
# scripts/test.sh sets them); makes a work folder, QUORVANE_WORK, whose
# wine.log takes the output of quorvane_wine.
quorvane_e2e_begin() {
  : "${WINEPREFIX:?needs a Wine prefix (run through scripts/test.sh)}"
  : "${DISPLAY:?needs an X display (run through scripts/test.sh)}"
  QUORVANE_WORK=$(mktemp -d)
  export QUORVANE_WINE_LOG=$QUORVANE_WORK/wine.log
}

# quorvane_mode_record WIDTH HEIGHT REFRESH: one stored record as hex, packed
# decimal: width, height, four zero digits, refresh rate.
quorvane_mode_record() { printf '%04d%04d0000%04d' "$1" "$2" "$3"; }

# Quiet wine call: output to a file (Wine's helpers keep pipes open).
quorvane_wine() {
  local log=${QUORVANE_WINE_LOG:-$WINEPREFIX.cmd.log}
  "$WINE64" "$@" >>"$log" 2>&1 </dev/null
}

# quorvane_reg_has KEY [VALUE]: whether the key (or its value) is there.
quorvane_reg_has() {
  local query=(reg query "$1")
  [ $# -lt 2 ] || query+=(/v "$2")
  quorvane_wine "${query[@]}"
}

# quorvane_reg_delete KEY [VALUE...]: deletes these values of the key, or
# with no VALUE the key itself. One that is not there is no error; one that
# is there and cannot be deleted is (status 1).
quorvane_reg_delete() {
  local key=$1 value
  shift
  if [ $# -eq 0 ]; then
    if quorvane_reg_has "$key"; then quorvane_wine reg delete "$key" /f || return 1; fi
    return 0
  fi
  for value in "$@"; do
    if quorvane_reg_has "$key" "$value"; then quorvane_wine reg delete "$key" /v "$value" /f || return 1; fi
  done
}

# The kept copies of the saves: a test that takes an adapter's values away
# takes these too, or the program, finding a set the driver lost, would offer
# it back at its start.
QUORVANE_KEPT_KEY='HKLM\Software\Quorvane\Kept resolutions'

# Windows' default colour scheme, for the prefix's "Control Panel\Colors".
# Wine's own differs; its pale grey hot-tracking colour would make the links
# all but invisible in screenshots. The program itself takes whatever the
# system's colours are.
QUORVANE_UI_COLOURS=(
  ActiveBorder='180 180 180' ActiveTitle='153 180 209' AppWorkSpace='171 171 171'
  Background='0 0 0' ButtonAlternateFace='0 0 0' ButtonDkShadow='105 105 105'
  ButtonFace='240 240 240' ButtonHilight='255 255 255' ButtonLight='227 227 227'
  ButtonShadow='160 160 160' ButtonText='0 0 0' GradientActiveTitle='185 209 234'
  GradientInactiveTitle='215 228 242' GrayText='109 109 109' Hilight='0 120 215'
  HilightText='255 255 255' HotTrackingColor='0 102 204' InactiveBorder='244 247 252'
  InactiveTitle='191 205 219' InactiveTitleText='0 0 0' InfoText='0 0 0'
  InfoWindow='255 255 225' Menu='240 240 240' MenuBar='240 240 240'
  MenuHilight='0 120 215' MenuText='0 0 0' Scrollbar='200 200 200' TitleText='0 0 0'
  Window='255 255 255' WindowFrame='100 100 100' WindowText='0 0 0'
)

# quorvane_ui_prepare EXE_NAME...: title bars drawn by Wine for these
# programs, Windows' default colours, and the caption-button font in the
# prefix when Debian's fonts-wine provides it. The colours stay for the
# prefix's life; programs started afterwards draw with them.
quorvane_ui_prepare() {
  local name fonts=/usr/share/wine/fonts
  for name in "$@"; do
    quorvane_wine reg add "$QUORVANE_UI_APP_KEY\\$name\\X11 Driver" /v Managed /d N /f
  done
  quorvane_ui_colours "${QUORVANE_UI_COLOURS[@]}"
  if [ -r "$fonts/marlett.ttf" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# quorvane_ui_colours NAME='R G B'...: sets the prefix's system colours
# ("Control Panel\Colors"); programs started afterwards draw with them.
quorvane_ui_colours() {
  local colour file=$WINEPREFIX/quorvane-colours.reg
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\r\n'
    for colour in "$@"; do printf '"%s"="%s"\r\n' "${colour%%=*}" "${colour#*=}"; done
  } >"$file"
  quorvane_wine regedit /S "Z:$file"
}

# quorvane_ui_unprepare EXE_NAME...: takes the settings of quorvane_ui_prepare
# back; status 1 when one of them stays.
quorvane_ui_unprepare() {
  local name
  for name in "$@"; do
    quorvane_reg_delete "$QUORVANE_UI_APP_KEY\\$name" || return 1
  done
}

# quorvane_main_title: the main window's title, "Quorvane v." and the
# version set in the top-level CMakeLists.txt (the one place it is kept).
quorvane_main_title() {
  local root version
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  version=$(sed -n 's/^project(Quorvane VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  [ -n "$version" ] || { echo "no project version in $root/CMakeLists.txt" >&2; return 1; }
  echo "Quorvane v.$version"
}

# quorvane_start EXE LOG: starts EXE (a Unix path) in the background, output
# to LOG; its process id in QUORVANE_PID.
quorvane_start() {
  "$WINE64" "$1" >"$2" 2>&1 </dev/null &
  QUORVANE_PID=$!
}

# quorvane_find_window TITLE SECONDS: prints the X window id of the visible
# window whose title is exactly TITLE; fails after SECONDS.
quorvane_find_window() {
  local pattern end=$((SECONDS + $2 * QUORVANE_TIME_SCALE)) left
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  # A --sync search can end early (a window that goes while it looks at it):
  # search again until the time is up.
  while left=$((end - SECONDS)) && ((left > 0)); do
    timeout "$left" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 | grep . && return 0
    sleep 0.5
  done
  return 1
}

# quorvane_wait_window_gone WINDOW SECONDS: waits until the X window is no
# longer visible (hidden or destroyed).
quorvane_wait_window_gone() {
  local end=$((SECONDS + $2 * QUORVANE_TIME_SCALE))
  while xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# quorvane_click WINDOW CLIENT_WIDTH CLIENT_HEIGHT X Y: a left click at
# client coordinates X, Y of a window whose client area has the given size
# (pixels at 96 DPI, as Wine uses here). The frame Wine may draw around the
# client area is found from the X window's size: equal side borders and the
# title bar on top.
quorvane_click() {
  local window=$1 client_width=$2 client_height=$3 x=$4 y=$5 width height border top
  read -r width height < <(xwininfo -id "$window" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
  border=$(((width - client_width) / 2))
  top=$((height - client_height - border))
  xdotool mousemove --window "$window" $((border + x)) $((top + y)) click 1
}

# quorvane_click_control WINDOW CLIENT_WIDTH CLIENT_HEIGHT LEFT TOP WIDTH HEIGHT:
# clicks the middle of a control given by its layout rectangle.
quorvane_click_control() {
  quorvane_click "$1" "$2" "$3" $(($4 + $6 / 2)) $(($5 + $7 / 2))
}

# quorvane_system_menu WINDOW STEPS: opens the window's system menu
# (Alt+Space) and picks the item STEPS up from the first (the menu wraps, so
# 1 is the last item). A test display has no window manager to activate
# windows: the window gets the keyboard focus directly (status 1 when it
# cannot).
quorvane_system_menu() {
  xdotool windowfocus --sync "$1" || return 1
  xdotool key --window "$1" alt+space
  quorvane_pause 1
  local i
  for ((i = 0; i < $2; i++)); do xdotool key Up; quorvane_pause 0.2; done
  xdotool key Return
}

# quorvane_pause SECONDS: a pause for the program to follow input, longer
# where QUORVANE_TIME_SCALE says programs run slowly.
quorvane_pause() { sleep "$(awk -v s="$1" -v k="$QUORVANE_TIME_SCALE" 'BEGIN { print s * k }')"; }

# quorvane_screenshot WINDOW OUT.png: the window as it is on the screen.
quorvane_screenshot() {
  mkdir -p "$(dirname "$2")"
  import -window "$1" "png:$2"
}

# quorvane_running: whether QUORVANE_PID is still running (not ended, not a zombie).
quorvane_running() {
  [ -n "$QUORVANE_PID" ] && ps -o stat= -p "$QUORVANE_PID" 2>/dev/null | grep -qv '^Z'
}

# quorvane_close EXE_NAME SECONDS: asks the program's windows to close
# (WM_CLOSE, as the close box does) and waits for QUORVANE_PID to end; ends it
# by force after SECONDS. Sets QUORVANE_EXIT_CODE (124 when forced).
quorvane_close() {
  local end=$((SECONDS + $2 * QUORVANE_TIME_SCALE))
  QUORVANE_EXIT_CODE=0
  quorvane_wine taskkill /im "$1" || true
  while quorvane_running; do
    if ((SECONDS >= end)); then
      quorvane_wine taskkill /f /im "$1" || true
      kill "$QUORVANE_PID" 2>/dev/null || true
      wait "$QUORVANE_PID" 2>/dev/null || true
      QUORVANE_PID=
      QUORVANE_EXIT_CODE=124
      return 0
    fi
    sleep 0.1
  done
  [ -z "$QUORVANE_PID" ] || wait "$QUORVANE_PID" 2>/dev/null || QUORVANE_EXIT_CODE=$?
  QUORVANE_PID=
}

# quorvane_fail_logs DIR MESSAGE: says MESSAGE and the end of every log in DIR
# on stderr, and ends the script with status 1.
quorvane_fail_logs() {
  echo "FAIL: $2" >&2
  local log
  for log in "$1"/*.log; do [ -s "$log" ] && { echo "--- $(basename "$log")"; tail -20 "$log"; }; done >&2
  exit 1
}
