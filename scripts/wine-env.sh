# Sourced by the scripts: a throwaway Wine prefix with one wineserver kept
# alive for the whole run (a new wineserver session rebuilds the display
# adapter keys and drops values written before it), and an X display.
# Call wine_start PREFIX, then wine_stop when done.

WINE64=/usr/lib/wine/wine64
[ -x "$WINE64" ] || WINE64=$(command -v wine64 || command -v wine)
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
QUORVANE_XVFB_PID=

wine_start() {
  export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -z "${DISPLAY:-}" ]; then
    local n
    for n in $(seq 90 120); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$1.xvfb.log" 2>&1 &
    QUORVANE_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  fi
  mkdir -p "$WINEPREFIX"
  # Create the prefix, let that first server end, then keep one alive.
  "$WINE64" wineboot -i >"$1.boot.log" 2>&1 </dev/null || true
  timeout 30 "$WINESERVER" -w >/dev/null 2>&1 </dev/null || true
  "$WINESERVER" -p >/dev/null 2>&1 </dev/null || true
  if [ -n "$QUORVANE_XVFB_PID" ]; then
    # Our own X server has no window manager: Wine draws the title bars
    # itself, rather than wait (about 2 s per window) for a manager's answer.
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$1.first.log" 2>&1 </dev/null || true
  fi
  # One more start inside the persistent session, so the adapter keys are
  # those of this session before anything is seeded.
  "$WINE64" cmd /c exit >>"$1.first.log" 2>&1 </dev/null || true
  if ! "$WINE64" cmd /c exit >>"$1.first.log" 2>&1 </dev/null; then
    echo "wine_start: Wine does not run programs in $WINEPREFIX (see $1.*.log)" >&2
    return 1
  fi
}

# wine_start in a new throwaway prefix at PREFIX (anything there is removed
# first), stopped when the script exits.
wine_start_fresh() {
  rm -rf "$1"
  trap wine_stop EXIT
  wine_start "$1"
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -k >/dev/null 2>&1 </dev/null
  [ -n "$QUORVANE_XVFB_PID" ] && kill "$QUORVANE_XVFB_PID" 2>/dev/null
  QUORVANE_XVFB_PID=
}
