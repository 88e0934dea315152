#!/usr/bin/env bash
# Every test of every build: native, Windows x86_64 under Wine (with Xvfb for
# the windows), the 32-bit Windows build, the release packages, a bounded
# fuzzing run, and the release's 32-bit program on 64-bit Wine in a virtual
# machine (scripts/vm/run.sh).
#
# The builds keep both processors busy, so they run one after the other. What
# comes after them does not: the Wine tests run one at a time and wait mostly
# for Wine and X, the virtual machine's emulation keeps about one processor
# and a fifth busy, the fuzzing one. So these run at once, each as a job:
#   - the Wine tests, then the package tests (both start Wine and Xvfb);
#   - the bounded fuzzing;
#   - the virtual machine, once its image is ready.
# No build runs beside the virtual machine: its emulation of two processors
# then runs at half its speed or less, even at a higher priority than the
# build's (measured: 700 s for its tests instead of 500).
# The image is made from the start in the background, at nice 10
# (debootstrap and the packages wait mostly for the network and the disk);
# its one boot waits until the builds are done and then runs at the tests'
# priority.
# Every job's output is in build/test-logs/NAME.log; the summary gives each
# job's start, end and seconds. A job that fails fails the run; the jobs
# beside it still end, so that the summary has them all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)
source scripts/wine-env.sh
logs=build/test-logs
rm -rf "$logs" build/ctest-native.log build/ctest-win64.log build/ctest-package.log
mkdir -p "$logs" build/vm

run_start=$(date +%s)
since_start() { echo $(($(date +%s) - run_start)); }
say() { printf '==== %s (%s, load average %s)\n' "$*" "$(date +%T)" "$(cut -d' ' -f1-3 /proc/loadavg)"; }

# ---- jobs --------------------------------------------------------------------
# A job runs a command in the background, in a process group of its own (so
# that it can be ended as a whole), its output in $logs/NAME.log; it writes
# down when it ended in $logs/NAME.end, since it may be waited for later.
declare -A job_what=() job_began=() job_ended=() job_status=() job_pid=()
declare -A running=()  # pid -> name, of the jobs not waited for yet
declare -A next_job=() # name -> the job that starts when it has ended well
job_order=()

# job NAME WHAT COMMAND...
job() {
  local name=$1 what=$2; shift 2
  job_what[$name]=$what
  job_began[$name]=$(since_start)
  job_order+=("$name")
  say "$what: started (log $logs/$name.log)"
  set -m
  (
    trap 'since_start >"$logs/$name.end"' EXIT
    ("$@")
  ) >"$logs/$name.log" 2>&1 </dev/null &
  set +m
  job_pid[$name]=$!
  running[$!]=$name
}

# ended NAME STATUS: notes how the job ended and says so, with the end of
# its log when it failed; then starts the job that waits for it.
ended() {
  local name=$1 status=$2
  job_ended[$name]=$(cat "$logs/$name.end" 2>/dev/null || since_start)
  job_status[$name]=$status
  if ((status == 0)); then
    say "${job_what[$name]}: done in $((job_ended[$name] - job_began[$name])) s"
    [ -z "${next_job[$name]:-}" ] || start_next "${next_job[$name]}"
  else
    say "${job_what[$name]}: FAILED with status $status; the end of $logs/$name.log:"
    tail -40 "$logs/$name.log" | sed 's/^/  | /'
  fi
}

# wait_for NAME: waits for one job in the foreground; fails when it fails.
wait_for() {
  local pid=${job_pid[$1]} status=0
  wait "$pid" || status=$?
  unset "running[$pid]"
  ended "$1" "$status"
  return "$status"
}

# step NAME WHAT COMMAND...: a job waited for at once.
step() {
  job "$@"
  wait_for "$1"
}

# wait_all: waits for every job, in the order they end.
wait_all() {
  local pid status
  while ((${#running[@]})); do
    status=0
    wait -n -p pid "${!running[@]}" || status=$?
    local name=${running[$pid]}
    unset "running[$pid]"
    ended "$name" "$status"
  done
}

# Ends the jobs still running (a build failed, or the run was interrupted).
stop_jobs() {
  local pid
  for pid in "${!running[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${!running[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_jobs EXIT

# ---- the steps ---------------------------------------------------------------
boot_gate=$root/build/vm/builds-done
rm -f "$boot_gate" build/vm/made-image.path

# The image, at nice 10 until the gate puts it back; its boot waits for the
# gate. A failed attempt is made once more.
make_image() {
  local try
  renice -n 10 -p "$BASHPID" >/dev/null
  for try in 1 2; do
    QUORVANE_VM_BOOT_AFTER=$boot_gate bash scripts/vm/image.sh >build/vm/made-image.path && return 0
    echo "The image could not be made (attempt $try)"
  done
  return 1
}

build() {  # build PRESET [cmake --build arguments]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@"
}

native() {
  build native
  ctest --preset native -j "$jobs" 2>&1 | tee build/ctest-native.log
}

win32() {
  build win32
  bash tests/dll/check-imports.sh build/win32/ui/Quorvane.exe build/win32/cli/quorvane-cli.exe
}

# The Windows x86_64 tests, one at a time, in a throwaway Wine prefix with
# one wineserver (their own Xvfb).
wine_tests() {
  trap wine_stop EXIT
  trap 'exit 143' TERM
  local prefix=$root/build/wineprefix-test
  rm -rf "$prefix"
  wine_start "$prefix"
  ctest --preset win64 2>&1 | tee build/ctest-win64.log
}

vm_tests() {
  QUORVANE_VM_IMAGE=$(cat build/vm/made-image.path) bash scripts/vm/run.sh
}

# start_next NAME: the jobs that start once another has ended.
start_next() {
  case $1 in
    packages) job packages "release packages: zip, MSI, checksums, winget, signing; install under Wine" \
      bash tests/package/run.sh ;;
    vm) job vm "the 32-bit program in the virtual machine" vm_tests ;;
  esac
}

job image "the virtual machine's image (nice 10; its boot waits for the builds)" make_image
step native "native build and tests" native
step win32 "win32 build (the shipped 32-bit program; run in the virtual machine)" win32
step fuzz-build "fuzzing build" build fuzz
step win64 "win64 build" build win64
step win64-release "win64-release build (the shipped 64-bit tool)" build win64-release --target quorvane-cli

# The builds are done: the image's boot may start, at the tests' priority.
touch "$boot_gate"
renice -n 0 -g "${job_pid[image]}" >/dev/null 2>&1 || echo "The image's job has ended already"
next_job=([image]=vm [wine]=packages)
job wine "win64 tests under Wine" wine_tests
job fuzz "fuzzing, bounded" bash scripts/fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"
wait_all

# ---- summary -----------------------------------------------------------------
say "summary"
echo "Seconds from the start (after the installs): start, end, time of each job; in all $(since_start) s"
failed_jobs=()
for name in "${job_order[@]}"; do
  note=
  ((job_status[$name] == 0)) || { note=" (FAILED, status ${job_status[$name]})"; failed_jobs+=("$name"); }
  printf '%6d %6d %6d  %s%s\n' "${job_began[$name]}" "${job_ended[$name]}" \
    "$((job_ended[$name] - job_began[$name]))" "${job_what[$name]}" "$note"
done
grep -h 'the image took\|reusing' "$logs/image.log" || true

# The tests' own count: CTest's three runs and the virtual machine's groups.
passed=0; failed=0
count() {  # count LOG: adds the last result line of LOG to the count
  local line
  [ -e "$1" ] || { echo "No result: $1 was not written"; return 0; }
  line=$(awk '/tests passed, [0-9]+ tests failed out of [0-9]+|^[0-9]+ passed, [0-9]+ failed/ { l = $0 } END { print l }' "$1")
  if [ -z "$line" ]; then
    echo "No result in $1"
  elif [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1])); failed=$((failed + BASH_REMATCH[1]))
  elif [[ $line =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    passed=$((passed + BASH_REMATCH[1])); failed=$((failed + BASH_REMATCH[2]))
  fi
}
for log in build/ctest-native.log build/ctest-win64.log build/ctest-package.log "$logs/vm.log"; do
  count "$log"
done
echo "$passed passed, $failed failed"
if ((${#failed_jobs[@]})); then
  echo "Failed: ${failed_jobs[*]} (logs in $logs/)"
  exit 1
fi
