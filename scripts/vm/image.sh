#!/usr/bin/env bash
# Builds the test virtual machine's image from Debian's packages and prints
# its folder (vmlinuz, initrd.img, rootfs.img): Debian 12 amd64 by
# debootstrap, with 64-bit Wine and its 32-bit side (wine32:i386) and the X
# tools of scripts/vm/packages.txt; then one boot finishes the i386 packages
# (this host runs no 32-bit code, so some of their maintainer scripts cannot
# run in the chroot) and makes the Wine prefix.
# The image is kept in build/vm/image-HASH, HASH being that of the package
# list and these scripts, and reused while they are unchanged; with CI=true
# it is always built new. Needs root (debootstrap, chroot).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/vm/qemu.sh
# The Debian mirror: the one apt-get on this machine uses (scripts/vm/host-mirror.sh),
# or QUORVANE_VM_MIRROR.
mirror=${QUORVANE_VM_MIRROR:-}
base=$root/build/vm
hash=$(cat scripts/vm/packages.txt scripts/vm/image.sh scripts/vm/guest-init.sh scripts/vm/prepare.sh |
  sha256sum | cut -c1-16)
image=$base/image-$hash
say() { printf '[vm image %s] %s\n' "$(date +%T)" "$*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

if [ "${CI:-}" != true ] && [ -e "$image/ready" ]; then
  say "reusing $image (package list unchanged)"
  echo "$image"
  exit 0
fi
[ "$(id -u)" = 0 ] || fail "run as root (debootstrap and chroot)"
if [ -z "$mirror" ]; then
  mirror=$(bash scripts/vm/host-mirror.sh) || fail "no Debian mirror: set QUORVANE_VM_MIRROR"
fi
# The proxy apt-get on this machine goes through, if any, for debootstrap
# and for apt-get in the chroot.
proxy=
eval "$(apt-config shell proxy Acquire::http::Proxy)"
[ -z "$proxy" ] || [ "$proxy" = DIRECT ] || export http_proxy=$proxy
# Removes a folder that may hold the chroot: whatever is still mounted below
# it (a run ended before it unmounted /proc, /sys, /dev) is unmounted first,
# and rm stays on the folder's own file system, so it never reaches into the
# host's devices or kernel files through a mount left behind.
remove_tree() {
  local m
  findmnt -rn -o TARGET | awk -v d="$1/" 'index($0 "/", d) == 1' | sort -r |
    while read -r m; do umount -l "$m"; done
  rm -rf --one-file-system "$1"
}
for old in "$base"/image-*; do [ ! -e "$old" ] || remove_tree "$old"; done
mkdir -p "$image"
rootfs=$image/rootfs
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  remove_tree "$rootfs"
}
trap cleanup EXIT
# Ended from outside (scripts/test.sh ends it when a step fails): the mounts
# go all the same.
trap 'exit 143' TERM
trap 'exit 130' INT

start=$SECONDS
say "debootstrap bookworm (amd64) from $mirror"
debootstrap --variant=minbase --arch=amd64 bookworm "$rootfs" "$mirror" >"$image/debootstrap.log" 2>&1 ||
  fail "debootstrap (see $image/debootstrap.log)"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$rootfs/$m"
  mounts=("$rootfs/$m" "${mounts[@]}")
done
# No services start in the chroot.
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"
# A small initrd: the virtual machine's disk and file systems only.
mkdir -p "$rootfs/etc/initramfs-tools/conf.d"
echo MODULES=list >"$rootfs/etc/initramfs-tools/conf.d/quorvane-vm"
printf '%s\n' virtio_pci virtio_blk ext4 >"$rootfs/etc/initramfs-tools/modules"
in_root() { chroot "$rootfs" env DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/vm/packages.txt)
say "apt-get install ${#packages[@]} packages (amd64 and i386)"
in_root dpkg --add-architecture i386
if [ -n "${http_proxy:-}" ]; then
  printf 'Acquire::http::Proxy "%s";\n' "$http_proxy" >"$rootfs/etc/apt/apt.conf.d/01proxy"
fi
in_root apt-get update -qq >"$image/apt.log" 2>&1 || fail "apt-get update (see $image/apt.log)"
in_root apt-get install -y -q --no-install-recommends --download-only "${packages[@]}" >>"$image/apt.log" 2>&1 ||
  fail "downloading the packages (see $image/apt.log)"
# Two i386 maintainer scripts run i386 programs, which this host cannot
# (glib's schema and module caches): they print "Exec format error" and go
# on; Wine needs neither cache. The preparation boot still runs
# dpkg --configure -a, should a package be left unconfigured.
in_root apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-confold "${packages[@]}" >>"$image/apt.log" 2>&1 ||
  fail "installing the packages (see $image/apt.log)"
in_root apt-get clean
rm -f "$rootfs/usr/sbin/policy-rc.d"
install -m 755 scripts/vm/guest-init.sh "$rootfs/usr/local/sbin/quorvane-vm-init"
install -m 755 scripts/vm/prepare.sh "$rootfs/usr/local/sbin/quorvane-vm-prepare"
cp "$rootfs"/boot/vmlinuz-* "$image/vmlinuz"
cp "$rootfs"/boot/initrd.img-* "$image/initrd.img"
for m in "${mounts[@]}"; do umount "$m"; done
mounts=()
say "packages took $((SECONDS - start)) s; making the ext4 image"
mkfs.ext4 -q -F -L quorvane-vm -d "$rootfs" "$image/rootfs.img" 8G >"$image/mkfs.log" 2>&1 ||
  fail "mkfs.ext4 (see $image/mkfs.log)"
remove_tree "$rootfs"

# QUORVANE_VM_BOOT_AFTER=FILE: the boot waits until FILE exists (scripts/test.sh
# makes it once its builds are done, so that the emulation slows no build).
if [ -n "${QUORVANE_VM_BOOT_AFTER:-}" ] && [ ! -e "$QUORVANE_VM_BOOT_AFTER" ]; then
  say "the packages and the file system are ready; the boot waits for $QUORVANE_VM_BOOT_AFTER"
  wait_start=$SECONDS
  while [ ! -e "$QUORVANE_VM_BOOT_AFTER" ]; do sleep 2; done
  say "waited $((SECONDS - wait_start)) s"
  start=$((start + SECONDS - wait_start))
fi
say "preparation boot: finishing the i386 packages, making the Wine prefix"
boot_start=$SECONDS
mkdir -p "$image/share"
vm_boot "$image" "$image/rootfs.img" raw prepare "$image/share" "$image/prepare.log" 1500 ||
  fail "the preparation boot did not end by itself (see $image/prepare.log)"
grep -a '^prepare:' "$image/prepare.log" >&2 || true
grep -aq '^prepare: status 0' "$image/prepare.log" || fail "the preparation failed (see $image/prepare.log)"
say "preparation boot took $((SECONDS - boot_start)) s; the image took $((SECONDS - start)) s in all"
touch "$image/ready"
echo "$image"
