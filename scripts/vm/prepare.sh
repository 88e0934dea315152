#!/bin/bash
# Runs once inside the virtual machine when the image is made
# (quorvane.task=prepare): finishes the i386 packages whose maintainer
# scripts could not run in the chroot, and makes the Wine prefix, whose first
# start takes minutes under emulation and would time out later. Retries
# that once.
set -u
status=0
dpkg --configure -a || { echo "prepare: dpkg --configure -a failed"; status=1; }
echo "prepare: packages configured; making the Wine prefix"
export WINEPREFIX=/root/.wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for try in 1 2; do
  start=$SECONDS
  /usr/lib/wine/wine64 wineboot --init >/tmp/wineboot.log 2>&1 </dev/null
  wineserver -w
  echo "prepare: wineboot try $try took $((SECONDS - start)) s"
  if [ -e "$WINEPREFIX/system.reg" ] && [ -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] &&
    ! grep -q 'timed out' /tmp/wineboot.log; then
    break
  fi
  cat /tmp/wineboot.log
  [ "$try" = 2 ] && status=1
done
echo "prepare: status $status"
[ "$status" = 0 ] && touch /var/lib/quorvane-vm-ready
exit "$status"
