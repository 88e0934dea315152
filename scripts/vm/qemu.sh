# shellcheck shell=bash
# Sourced by scripts/vm/image.sh and scripts/vm/run.sh: boots the test
# virtual machine under software emulation (no KVM here).
# vm_boot IMAGE_DIR DISK FORMAT TASK SHARE LOG SECONDS: boots the kernel and
# initrd of IMAGE_DIR with DISK (raw or qcow2) as its root, the folder SHARE
# as the 9p share "share", and quorvane.task=TASK; the serial console goes
# to LOG. Waits until the machine powers off, or ends it after SECONDS
# (status 124).
vm_boot() {
  local image=$1 disk=$2 format=$3 task=$4 share=$5 log=$6 seconds=$7
  # -cpu max without SMAP: with it the guest kernel oopsed under emulation.
  timeout "$seconds" qemu-system-x86_64 \
    -accel tcg,thread=multi -smp 2 -m 4G -cpu max,-smap \
    -display none -monitor none -serial "file:$log" -no-reboot -nic none \
    -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet init=/usr/local/sbin/quorvane-vm-init quorvane.task=$task" \
    -drive "file=$disk,if=virtio,format=$format,cache=unsafe" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none" \
    </dev/null >"$log.qemu" 2>&1
}
