#!/bin/bash
# The virtual machine's first process (the kernel starts it as init=). It
# mounts what a system needs, the host's share (9p, tag "share") on
# /mnt/share, runs the task named on the kernel command line
# (quorvane.task=prepare or quorvane.task=test) and powers the machine off.
# Everything it prints goes to the serial console, which the host reads.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs -o size=3G tmpfs /tmp
mount -o remount,rw /
hostname quorvane-vm
modprobe -q 9pnet_virtio; modprobe -q 9p
mkdir -p /mnt/share
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 share /mnt/share
task=$(sed -n 's/.*quorvane\.task=\([a-z]*\).*/\1/p' /proc/cmdline)
echo "quorvane-vm: task $task, $(nproc) cores, $(awk '/MemTotal/ {print $2 / 1024 " MiB"}' /proc/meminfo)"
case $task in
  prepare) bash /usr/local/sbin/quorvane-vm-prepare ;;
  test) mkdir -p /tmp/q && cp -a /mnt/share/. /tmp/q/ && bash /tmp/q/tests/vm/in-vm.sh /mnt/share/out ;;
  *) echo "quorvane-vm: no task"; false ;;
esac
echo "quorvane-vm: task $task ended with status $?"
sync
umount /mnt/share
mount -o remount,ro /
echo o >/proc/sysrq-trigger
sleep 60
