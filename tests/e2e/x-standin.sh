#!/bin/sh
# The X side of the driver-restart stand-in (XStandIn.cpp runs it through
# Wine): removes the X modes it added the time before and offers each mode
# given as an X mode, on the first connected output. Each mode comes as one
# argument, "NAME CLOCK HDISP HSYNCSTART HSYNCEND HTOTAL VDISP ... FLAGS", the
# timings Quorvane's own formula made. A mode the X server refuses is left
# out, as a driver leaves out a mode it cannot show. Writes "done" (or
# "failed: ...") to STATUS as its last line: Wine gives a Linux program's
# exit code and output back to no Windows caller.
# Like a driver that starts again, it then blanks the screen for a moment
# (another mode and back), which is also what makes Wine read the output's
# modes again.
# Usage: x-standin.sh STATUS [MODELINE]...
status=$1
shift
fail() { echo "failed: $*" >"$status"; exit 1; }
: >"$status"
output=$(xrandr --current | awk '/ connected/ {print $1; exit}')
[ -n "$output" ] || fail "no connected output"
for mode in $(xrandr --current | awk '$1 ~ /^qv_/ {print $1}' | sort -u); do
  xrandr --delmode "$output" "$mode" 2>/dev/null
  xrandr --rmmode "$mode" 2>/dev/null
done
for modeline in "$@"; do
  # shellcheck disable=SC2086  # the name, the numbers and the flags are separate words
  set -- $modeline
  name=$1
  shift
  [ $# -ge 9 ] || fail "no timings for $name"
  xrandr --newmode "$name" "$@" || fail "xrandr --newmode $name $*"
  if ! xrandr --addmode "$output" "$name"; then
    echo "refused $name" >>"$status"
    xrandr --rmmode "$name" 2>/dev/null
  fi
done
current=$(xrandr --current | awk '/\*/ {print $1; exit}')
rate=$(xrandr --current | awk '/\*/ {for (i = 2; i <= NF; i++) if ($i ~ /\*/) {gsub(/[*+]/, "", $i); print $i; exit}}')
other=$(xrandr --current | awk -v current="$current" '/^   / && $1 != current && $1 !~ /^qv_/ {print $1; exit}')
if [ -n "$current" ] && [ -n "$other" ]; then
  xrandr --output "$output" --mode "$other" || fail "xrandr --mode $other"
  xrandr --output "$output" --mode "$current" --rate "$rate" || fail "xrandr --mode $current --rate $rate"
fi
echo done >>"$status"
