#!/usr/bin/env bash
# Every test of every build: native, Windows x86_64 under Wine (with Xvfb for
# the windows), the 32-bit Windows build, the release packages, a bounded
# fuzzing run, and the release's 32-bit program on 64-bit Wine in a virtual
# machine (scripts/vm/run.sh).
# The builds come first. The virtual machine's image is made meanwhile, in
# the background and at a lower priority (debootstrap and the packages wait
# mostly for the network and the disk); its one boot waits until the builds
# are done and then runs beside the tests (the Wine tests run one at a time).
# Each step's time is in the summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)
source scripts/wine-env.sh
mkdir -p build/vm

step_names=(); step_seconds=(); step_start=$SECONDS; start=$SECONDS
step() {
  ((${#step_names[@]} == 0)) || step_seconds+=($((SECONDS - step_start)))
  step_names+=("$*"); step_start=$SECONDS
  printf '\n==== %s (%s, load average %s)\n' "$*" "$(date +%T)" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# The image, in a process group of its own so that it can be ended as a whole.
image_pid=
stop_image() {
  [ -n "$image_pid" ] || return 0
  kill -TERM -- "-$image_pid" 2>/dev/null || true
  wait "$image_pid" 2>/dev/null || true
  image_pid=
}
wine_started=0
trap '((wine_started == 0)) || wine_stop; stop_image' EXIT
boot_gate=$root/build/vm/builds-done
rm -f "$boot_gate" build/vm/made-image.path
QUORVANE_VM_BOOT_AFTER=$boot_gate setsid nice -n 10 bash scripts/vm/image.sh >build/vm/made-image.path 2>build/vm-image.log &
image_pid=$!
echo "The virtual machine's image is being made in the background (log: build/vm-image.log)"

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs" 2>&1 | tee build/ctest-native.log

step "win32 build (the shipped 32-bit program; run in the virtual machine step)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
bash tests/dll/check-imports.sh build/win32/ui/Quorvane.exe build/win32/cli/quorvane-cli.exe

step "fuzzing build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

step "win64 build"
prefix="$root/build/wineprefix-test"
rm -rf "$prefix"
wine_start "$prefix"
wine_started=1
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
# Everything is built: the image's boot may start.
touch "$boot_gate"

step "win64 tests under Wine"
ctest --preset win64 2>&1 | tee build/ctest-win64.log
wine_stop
wine_started=0

step "release packages: zip, MSI, checksums, winget, signing; install under Wine"
bash tests/package/run.sh

step "fuzzing, bounded"
bash scripts/fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"

step "the 32-bit program in a virtual machine"
status=0
wait "$image_pid" || status=$?
image_pid=
if ((status == 0)); then
  export QUORVANE_VM_IMAGE; QUORVANE_VM_IMAGE=$(cat build/vm/made-image.path)
else
  echo "The image made in the background failed (status $status; see build/vm-image.log); scripts/vm/run.sh makes it anew"
  tail -5 build/vm-image.log
fi
bash scripts/vm/run.sh 2>&1 | tee build/vm-test.log

step "summary"
echo "Seconds per step (in all $((SECONDS - start)) s after the installs):"
for i in "${!step_seconds[@]}"; do printf '%6d  %s\n' "${step_seconds[i]}" "${step_names[i]}"; done
grep -h 'the image took\|reusing' build/vm-image.log || true
passed=0; failed=0
for log in build/ctest-native.log build/ctest-win64.log build/ctest-package.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
# The virtual machine's test groups.
line=$(grep -E '^[0-9]+ passed, [0-9]+ failed' build/vm-test.log | tail -1)
passed=$((passed + ${line%% *})); failed=$((failed + $(sed -E 's/.* ([0-9]+) failed/\1/' <<<"$line")))
echo "$passed passed, $failed failed"
