#!/usr/bin/env bash
# Every test of every build: native, Windows x86_64 under Wine (with Xvfb for
# the windows), the 32-bit Windows build, the release packages, a bounded
# fuzzing run, and the release's 32-bit program on 64-bit Wine in a virtual
# machine (scripts/vm/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
mkdir -p build
ctest --preset native -j "$jobs" 2>&1 | tee build/ctest-native.log

step "win64 build and tests under Wine"
source scripts/wine-env.sh
prefix="$root/build/wineprefix-test"
rm -rf "$prefix"
trap wine_stop EXIT
wine_start "$prefix"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
ctest --preset win64 2>&1 | tee build/ctest-win64.log
wine_stop
trap - EXIT

step "win32 build (the shipped 32-bit program; run in the virtual machine step)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"
bash tests/dll/check-imports.sh build/win32/ui/Quorvane.exe build/win32/cli/quorvane-cli.exe

step "release packages: zip, MSI, checksums, winget, signing; install under Wine"
bash tests/package/run.sh

step "fuzzing, bounded"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"

step "the 32-bit program in a virtual machine"
bash scripts/vm/run.sh 2>&1 | tee build/vm-test.log

step "summary"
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
