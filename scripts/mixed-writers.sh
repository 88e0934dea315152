#!/usr/bin/env bash
# mixed-writers.sh [PROCESSES] [ROUNDS] [LINUX-CLI] [WINDOWS-CLI] [RENAME-DELAY-US]:
# PROCESSES copies of the Linux build and as many of the Windows build (under
# Wine) run at once, each adding ROUNDS resolutions of its own to one .reg
# file, one `add` per run (the Linux runs go on while a Windows run adds). Every add that succeeded must be in the file at
# the end: the script prints the adds that succeeded and the ones lost, per
# build, and exits 1 when any was lost. With RENAME-DELAY-US, every rename
# the prefix's wineserver makes (the Windows build's renames of its new file
# over the old one) is held up that many microseconds, by strace, as on a
# busy machine: a Linux run that read the file in that moment and renamed
# its own over it lost the Windows run's add. A second case holds the Linux
# build's record lock in another process, on the file and then on the lock
# file beside it, and checks that the Windows build waits for it and gives
# up; a third gives the file modes and checks what the Windows build keeps
# of them, and that it refuses a read-only file. Needs a Wine prefix with its
# wineserver running (scripts/wine-env.sh); the CLIs default to the native
# and win64 builds.
set -euo pipefail
cd "$(dirname "$0")/.."
processes=${1:-2}
rounds=${2:-25}
linux_cli=$(realpath -m "${3:-build/native/cli/quorvane-cli}")
windows_cli=$(realpath "${4:-build/win64/cli/quorvane-cli.exe}")
rename_delay=${5:-0}
if [[ ! -x $linux_cli ]]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target quorvane-cli >/dev/null
fi
: "${WINEPREFIX:?run it with a Wine prefix (scripts/wine-env.sh)}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=wine
work=$(mktemp -d)
tracer=
stop_tracer() {
  if [[ -n $tracer ]]; then
    kill "$tracer" 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    tracer=
  fi
}
trap 'stop_tracer; rm -rf "$work"' EXIT
cp examples/demo.reg "$work/demo.reg"

# The wineserver of this prefix: the one whose environment names it.
prefix_server() {
  local pid
  for pid in $(pgrep '^wineserver' || true); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
if ((rename_delay > 0)); then
  command -v strace >/dev/null || { echo "strace is missing (scripts/setup.sh installs it)"; exit 1; }
  server=$(prefix_server) || { echo "no wineserver runs for $WINEPREFIX"; exit 1; }
  strace -f -qq -p "$server" -e trace=rename,renameat,renameat2 \
    -e inject=rename,renameat,renameat2:delay_enter="$rename_delay" -o "$work/renames.trace" &
  tracer=$!
  # Attached once a rename of the server shows in its trace.
  touch "$work/probe"
  for _ in $(seq 100); do
    WINEDEBUG=-all "$wine" cmd /c move /y "Z:$work/probe" "Z:$work/probe2" >/dev/null 2>&1 </dev/null || true
    [[ -e $work/probe2 ]] && mv "$work/probe2" "$work/probe"
    grep -q rename "$work/renames.trace" 2>/dev/null && break
    sleep 0.1
  done
  grep -q rename "$work/renames.trace" || { echo "strace did not attach to the wineserver ($server)"; exit 1; }
  echo "each rename of the wineserver ($server) held up $rename_delay us"
fi

# Runs the tool of one build on the file: "linux" or "windows", then its arguments.
tool() {
  local build=$1; shift
  if [[ $build == linux ]]; then
    "$linux_cli" --registry "$work/demo.reg" "$@"
  else
    # Wine's own output goes to a file; Z: is the Unix root.
    local out; out=$(mktemp -p "$work")
    local rc=0
    WINEDEBUG=-all "$wine" "$windows_cli" --registry "Z:$work/demo.reg" "$@" >"$out" 2>&1 </dev/null || rc=$?
    cat "$out"; rm -f "$out"
    return $rc
  fi
}
# (a failing show fails the count; grep finding nothing, status 1, is a count of 0)
count_modes() {
  local shown
  shown=$(tool linux show --adapter 0002) || return 1
  { grep -Eo '[0-9]+x7[0-9][0-9] 60Hz' <<<"$shown" || (($? == 1)); } | wc -l
}

before=$(count_modes)
# The Windows runs add ROUNDS each; the Linux runs at least ROUNDS, and go
# on while a Windows run is still adding (at most 5 times ROUNDS), so that a
# Linux run comes in at every moment of every Windows write.
for ((p = 0; p < processes; p++)); do touch "$work/adding.$p"; done
n=0
adders=()
for build in windows linux; do
  for ((p = 0; p < processes; p++)); do
    (
      good=0
      r=0
      while ((r < rounds)) || { [[ $build == linux ]] && ((r < 5 * rounds)) && compgen -G "$work/adding.*" >/dev/null; }; do
        if tool "$build" add "$((1000 + r))x$((700 + n)) 60Hz" --adapter 0002 >/dev/null 2>>"$work/errors.$build"; then
          good=$((good + 1))
        fi
        r=$((r + 1))
      done
      echo "$good $r" >"$work/ok.$build.$p"
      if [[ $build == windows ]]; then rm -f "$work/adding.$p"; fi
    ) &
    adders+=($!)
    n=$((n + 1))
  done
done
# (the tracer runs on: wait for the adders only)
wait "${adders[@]}"
renames=
if [[ -n $tracer ]]; then
  stop_tracer
  renames=$(grep -c 'rename' "$work/renames.trace" || true)
fi
after=$(count_modes)
ok=0
printf '%-8s %9s %6s %10s\n' build processes adds "adds ok"
for build in linux windows; do
  build_ok=0
  build_adds=0
  for ((p = 0; p < processes; p++)); do
    read -r good done <"$work/ok.$build.$p"
    build_ok=$((build_ok + good))
    build_adds=$((build_adds + done))
  done
  printf '%-8s %9d %6d %10d\n' "$build" "$processes" "$build_adds" "$build_ok"
  ok=$((ok + build_ok))
done
lost=$((ok - (after - before)))
echo "adds lost: $lost (of $ok that succeeded; $((after - before)) found in the file)${renames:+; $renames renames of the wineserver held up}"
for build in linux windows; do
  if [[ -s $work/errors.$build ]]; then
    echo "failed $build runs said (first 3 kinds):"
    sed -E 's/[0-9]{8}-[0-9]{6}(-[0-9]+)?/<time>/g' "$work/errors.$build" | sort | uniq -c | sort -rn | head -3
  fi
done

# The record lock of the Linux build, held by another process on the file
# and then on the lock file beside it (which a run holds past its rename):
# the Windows build must wait for it, then give up and leave the file as it
# was.
held=0
original=$(sha256sum <"$work/demo.reg")
for locked in demo.reg demo.reg.lock; do
  rm -f "$work/$locked.held"
  python3 - "$work/$locked" <<'PY' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
# F_OFD_SETLK (37): an exclusive lock on one byte at 2^62, as the Linux build takes it.
lock = struct.pack("hhqqi", fcntl.F_WRLCK, 0, 1 << 62, 1, 0)
fcntl.fcntl(fd, 37, lock)
open(sys.argv[1] + ".held", "w").close()
time.sleep(8)
PY
  holder=$!
  for _ in $(seq 100); do [[ -e $work/$locked.held ]] && break; sleep 0.05; done
  start=$(date +%s.%N)
  if out=$(tool windows --wait 1 add "1111x777 60Hz" --adapter 0002 2>&1); then
    echo "the Windows build wrote the file while the Linux build's lock on $locked was held: $out"
    held=1
  elif [[ $out != *"is locked by another program"* ]]; then
    echo "the Windows build did not say the file is locked ($locked held): $out"
    held=1
  fi
  end=$(date +%s.%N)
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  [[ $(sha256sum <"$work/demo.reg") == "$original" ]] || { echo "the locked file changed ($locked held)"; held=1; }
  printf 'Windows build against a held Linux lock on %s: refused after %.1f s (--wait 1)\n' "$locked" \
    "$(echo "$end - $start" | bc)"
done
# What the Windows build leaves of a file's mode when it replaces it: under
# Wine a new file gets Wine's mode for new files (0644 with the usual
# umask), whatever the original's; a read-only file (no write bit) is
# refused and stays as it was.
umask 022
declare -A kept=([600]=644 [640]=644 [644]=644 [664]=644 [755]=644 [444]=refused)
modes=0
printf '%-6s %-8s %-8s\n' mode expected found
for mode in "${!kept[@]}"; do
  cp examples/demo.reg "$work/mode.reg"
  chmod "$mode" "$work/mode.reg"
  before_bytes=$(sha256sum <"$work/mode.reg")
  if WINEDEBUG=-all "$wine" "$windows_cli" --registry "Z:$work/mode.reg" add "1234x567 60Hz" --adapter 0002 \
       >"$work/mode.out" 2>&1 </dev/null; then
    found=$(stat -c %a "$work/mode.reg")
  else
    found=refused
    [[ $(sha256sum <"$work/mode.reg") == "$before_bytes" ]] || found=refused-but-changed
  fi
  printf '%-6s %-8s %-8s\n' "$mode" "${kept[$mode]}" "$found"
  [[ $found == "${kept[$mode]}" ]] || modes=1
done
[[ $lost -eq 0 && $held -eq 0 && $modes -eq 0 ]]
