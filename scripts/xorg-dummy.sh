# shellcheck shell=bash
# Sourced by the display tests: Xorg with the dummy video driver and the
# project's own configuration (tests/e2e/xorg-dummy.conf) on a free display
# number, in place of Xvfb, whose one mode cannot change.
# xorg_dummy_start LOGPREFIX: starts it and exports DISPLAY; xorg_dummy_stop ends it.

QUORVANE_XORG_PID=

xorg_dummy_start() {
  local root n conf
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  conf="$1.xorg.conf"
  cp "$root/tests/e2e/xorg-dummy.conf" "$conf"
  for n in $(seq 130 170); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  # Xorg takes a -config outside its own folders only from root.
  Xorg ":$n" -config "$conf" -noreset -nolisten tcp -logfile "$1.xorg.log" -configdir /nonexistent \
    >"$1.xorg.out" 2>&1 </dev/null &
  QUORVANE_XORG_PID=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && xrandr -d ":$n" >/dev/null 2>&1 && break
    kill -0 "$QUORVANE_XORG_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! xrandr -d ":$n" >/dev/null 2>&1; then
    echo "xorg_dummy_start: Xorg with the dummy driver did not start (see $1.xorg.log)" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

xorg_dummy_stop() {
  [ -n "$QUORVANE_XORG_PID" ] && kill "$QUORVANE_XORG_PID" 2>/dev/null && wait "$QUORVANE_XORG_PID" 2>/dev/null
  QUORVANE_XORG_PID=
}
