#!/bin/sh
# The X side of the driver-restart stand-in (XStandIn.cpp runs it through
# Wine): removes the X modes it added the time before and offers each
# resolution given as an X mode with cvt's timings, on the first connected
# output. Writes "done" (or "failed: ...") to STATUS as its last line:
# Wine gives a Linux program's exit code and output back to no Windows caller.
# Like a driver that starts again, it then blanks the screen for a moment
# (another mode and back), which is also what makes Wine read the output's
# modes again.
# Usage: x-standin.sh STATUS [WIDTH HEIGHT RATE]...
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
while [ $# -ge 3 ]; do
  name="qv_${1}x${2}_$3"
  timings=$(cvt "$1" "$2" "$3" | sed -n 's/^Modeline "[^"]*" *//p')
  [ -n "$timings" ] || fail "cvt gave no timings for $1x$2 $3Hz"
  # shellcheck disable=SC2086  # the timings are separate numbers and flags
  xrandr --newmode "$name" $timings || fail "xrandr --newmode $name $timings"
  xrandr --addmode "$output" "$name" || fail "xrandr --addmode $output $name"
  shift 3
done
current=$(xrandr --current | awk '/\*/ {print $1; exit}')
rate=$(xrandr --current | awk '/\*/ {for (i = 2; i <= NF; i++) if ($i ~ /\*/) {gsub(/[*+]/, "", $i); print $i; exit}}')
other=$(xrandr --current | awk -v current="$current" '/^   / && $1 != current && $1 !~ /^qv_/ {print $1; exit}')
if [ -n "$current" ] && [ -n "$other" ]; then
  xrandr --output "$output" --mode "$other" || fail "xrandr --mode $other"
  xrandr --output "$output" --mode "$current" --rate "$rate" || fail "xrandr --mode $current --rate $rate"
fi
echo done >>"$status"
