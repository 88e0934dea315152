#!/usr/bin/env bash
# The virtual machine tests: the release's files (the zip's programs and the
# MSI, as users download them) on 64-bit Wine with its 32-bit side, in a
# Debian 12 amd64 virtual machine under qemu's software emulation, since
# this host runs no 32-bit code. Builds the image (scripts/vm/image.sh,
# reused while its package list is unchanged; new with CI=true; or the one
# QUORVANE_VM_IMAGE names), the release
# (scripts/package.sh) and the x86_64 program to compare with, boots the
# machine and runs tests/vm/in-vm.sh in it. Prints one PASS or FAIL line per
# test group and "N passed, N failed"; the serial console is kept in
# build/vm/console.log, screenshots and logs in build/vm/out/.
# Needs root (the image) and about 25 minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
bash scripts/setup.sh
source scripts/vm/qemu.sh
base=$root/build/vm
mkdir -p "$base"
say() { printf '[vm %s] %s\n' "$(date +%T)" "$*"; }
fail() { say "FAIL: $*"; echo "0 passed, 1 failed"; exit 1; }
start=$SECONDS

# QUORVANE_VM_IMAGE names an image made already (scripts/test.sh makes it
# while the builds and the other tests run).
if [ -n "${QUORVANE_VM_IMAGE:-}" ]; then
  [ -e "$QUORVANE_VM_IMAGE/ready" ] || fail "$QUORVANE_VM_IMAGE is no finished image"
  image=$QUORVANE_VM_IMAGE
  say "the image made before: $image"
else
  image=$(bash scripts/vm/image.sh) || fail "the image could not be built"
fi
image_seconds=$((SECONDS - start))

say "the release (scripts/package.sh) and the x86_64 program"
bash scripts/package.sh --dist "$base/dist" >"$base/package.log" 2>&1 || fail "scripts/package.sh (see $base/package.log)"
# The x86_64 program to compare with: the win64 build's, which scripts/run.sh
# builds and the Wine tests test (after scripts/test.sh's builds, nothing to do).
{ cmake --preset win64 >/dev/null && cmake --build --preset win64 -j "$(nproc)" --target Quorvane; } \
  >"$base/reference.log" 2>&1 || fail "the x86_64 program does not build (see $base/reference.log)"

# The share: the release unpacked, the reference program, the tools, and the
# scripts the tests use.
share=$base/share
rm -rf "$share" && mkdir -p "$share/release" "$share/reference" "$share/tools" "$share/out"
zip=$(ls "$base"/dist/Quorvane-*-windows.zip)
(cd "$share/release" && python3 -m zipfile -e "$zip" .)
cp "$base"/dist/Quorvane-*.msi "$share/release/"
cp build/win64/ui/Quorvane.exe "$share/reference/"
x86_64-w64-mingw32-g++-posix -O1 -static -o "$share/tools/window-text.exe" tests/vm/window-text.cpp ||
  fail "window-text.exe does not build"
x86_64-w64-mingw32-g++-posix -O1 -static -o "$share/tools/WindowText.exe" tests/e2e/WindowText.cpp ||
  fail "WindowText.exe does not build"
cc -O1 -o "$share/tools/x-set-edid" tests/e2e/x-set-edid.c -lXrandr -lX11 || fail "x-set-edid does not build"
# QUORVANE_VM_GROUPS="6 1" runs only those test groups (a developer's quicker turn).
printf '%s' "${QUORVANE_VM_GROUPS:-}" >"$share/groups"
git ls-files -z CMakeLists.txt scripts tests/e2e tests/vm tests/data/edid examples | xargs -0 cp --parents -t "$share"

# Each run starts from the prepared image: its changes go to an overlay.
overlay=$base/run.qcow2
rm -f "$overlay"
qemu-img create -q -f qcow2 -b "$image/rootfs.img" -F raw "$overlay"
console=$base/console.log
: >"$console"
say "booting the virtual machine (console: $console)"
boot_start=$SECONDS
# Shows the groups' lines as they come.
tail -n +1 -F --pid=$$ "$console" 2>/dev/null | grep -a --line-buffered -E '^(PASS|FAIL|---- vm|vm:|quorvane-vm:)' &
shower=$!
status=0
vm_boot "$image" "$overlay" qcow2 test "$share" "$console" 2400 || status=$?
sleep 1
kill "$shower" 2>/dev/null || true
wait "$shower" 2>/dev/null || true
rm -rf "$base/out" && cp -r "$share/out" "$base/out"
rm -f "$overlay"
((status == 0)) || fail "the virtual machine did not power off by itself (status $status; see $console)"
say "image $image_seconds s; the machine ran $((SECONDS - boot_start)) s; all $((SECONDS - start)) s; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
summary=$(grep -aE '^[0-9]+ passed, [0-9]+ failed' "$console" | tail -1 | tr -d '\r')
[ -n "$summary" ] || fail "the tests in the machine ended without a summary (see $console)"
echo "$summary"
# Passed only when groups ran and none failed.
[[ $summary == *" 0 failed" && $summary != "0 passed,"* ]]
