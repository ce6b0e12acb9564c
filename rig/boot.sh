#!/bin/sh
# boot.sh SUITE: boots the guest once under QEMU's software emulation and runs SUITE (a
# shell script, by its path on this machine) inside it, chrooted into this machine's
# root. The rig folder of the build is the guest's one writable place; the suite's
# output, exit code and the guest's kernel log land in its work/ folder.
set -eu
. "$(dirname "$0")/rig-env.sh"
suite=$1
GUEST=$RIG_BUILD/guest
cpus=$(nproc 2>/dev/null || echo 2)  # the CPUs this process may use (taskset counts)
[ "$cpus" -gt 4 ] && cpus=4
boot() {
    # SMAP off: with it, 32-bit Wine in the guest brings the guest kernel down.
    timeout 600 qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-smap -smp "$cpus" -m 2048 \
        -nographic -no-reboot -net none -serial file:"$RIG_BUILD/work/console.log" -monitor none \
        -kernel "$GUEST/vmlinux-$KERNEL_RELEASE" -initrd "$GUEST/initrd-$KERNEL_RELEASE.gz" \
        -fsdev local,id=r,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=r,mount_tag=hostroot \
        -fsdev local,id=w,path="$RIG_BUILD",security_model=none,multidevs=remap \
        -device virtio-9p-pci,fsdev=w,mount_tag=rig \
        -append "console=ttyS0 quiet panic=-1 tsc=reliable TOLVA_RIG=$RIG_BUILD TOLVA_SUITE=$suite" </dev/null >/dev/null 2>&1 || true
}
# tsc=reliable: without it the kernel's clocksource watchdog may find the emulated TSC
# unsteady under load, and the sched_clock switch it then patches into the running
# kernel meets the same stale code as below (seen once, 50 s into a suite).
# Now and then the guest kernel dies while it boots, on an int3 of its own code patching
# (QEMU's multi-threaded emulation does not always see the patched code in time): such
# a guest never reached the suite, and is booted again (it dies within seconds; with
# two host CPUs two boots in three did).
for attempt in 1 2 3 4 5; do
    rm -f "$RIG_BUILD/work/suite.rc" "$RIG_BUILD/work/suite.out"
    boot
    [ -f "$RIG_BUILD/work/suite.out" ] && break
    cp "$RIG_BUILD/work/console.log" "$RIG_BUILD/work/console-failed-boot-$attempt.log"
done
# Exit code 3: no result at all (every boot failed, or the emulator died), which .ci/run
# alone may answer with a second tier.
[ -f "$RIG_BUILD/work/suite.rc" ] || { echo "rig: the guest ended without the suite's result" >&2; exit 3; }
exit "$(cat "$RIG_BUILD/work/suite.rc")"
