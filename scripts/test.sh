#!/usr/bin/env bash
# Every test of every build: native, Windows x86_64 under Wine (with Xvfb for
# the windows), the 32-bit Windows build, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "win64 build and tests under Wine"
source scripts/wine-env.sh
prefix="$root/build/wineprefix-test"
rm -rf "$prefix"
trap wine_stop EXIT
wine_start "$prefix"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
ctest --preset win64
wine_stop
trap - EXIT

step "win32 build (the shipped 32-bit program; not run here)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

step "fuzzing, bounded"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/fuzz.sh "${QUORVANE_FUZZ_SECONDS:-60}"

step "all tests passed"
