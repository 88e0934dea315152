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

# Quiet wine call: output to a file (Wine's helpers keep pipes open).
quorvane_wine() {
  local log=${QUORVANE_WINE_LOG:-$WINEPREFIX.cmd.log}
  "$WINE64" "$@" >>"$log" 2>&1 </dev/null
}

# quorvane_ui_prepare EXE_NAME...: title bars drawn by Wine for these
# programs, and the caption-button font in the prefix when Debian's
# fonts-wine provides it.
quorvane_ui_prepare() {
  local name fonts=/usr/share/wine/fonts
  for name in "$@"; do
    quorvane_wine reg add "$QUORVANE_UI_APP_KEY\\$name\\X11 Driver" /v Managed /d N /f
  done
  if [ -r "$fonts/marlett.ttf" ] && [ ! -e "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp "$fonts/marlett.ttf" "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# quorvane_ui_unprepare EXE_NAME...: takes the settings of quorvane_ui_prepare back.
quorvane_ui_unprepare() {
  local name
  for name in "$@"; do
    quorvane_wine reg delete "$QUORVANE_UI_APP_KEY\\$name" /f || true
  done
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
  local pattern
  pattern="^$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  timeout "$2" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 | grep .
}

# quorvane_wait_window_gone WINDOW SECONDS: waits until the X window is no
# longer visible (hidden or destroyed).
quorvane_wait_window_gone() {
  local end=$((SECONDS + $2))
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
  local end=$((SECONDS + $2))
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
