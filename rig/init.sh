#!/bin/busybox sh
# The guest's first process: the modules, the machine's root over 9p (read-only) with the
# rig's writable folder at its own path, then the suite's script chrooted into that root.
# TOLVA_RIG and TOLVA_SUITE come from the kernel command line.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r m; do
    case "$m" in
        usb-storage.ko) insmod "/modules/$m" delay_use=0 ;;
        dummy_hcd.ko) insmod "/modules/$m" num=24 ;;  # the buses of rig-env.sh
        *) insmod "/modules/$m" ;;
    esac
done < /modules/order
mount -t configfs none /sys/kernel/config
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /host
# The guest's own /tmp and /run are fresh: a project that lives in one of them (a clone in
# /tmp, say) is bound back in from the shared root, before the rig's folder goes on top.
for d in tmp run; do
    keep=
    case "$TOLVA_SUITE" in /$d/*) keep=$(echo "$TOLVA_SUITE" | cut -d/ -f1-3) ;; esac
    if [ -n "$keep" ]; then mkdir -p "/kept-$d"; mount --bind "/host$keep" "/kept-$d"; fi
    mount -t tmpfs tmpfs "/host/$d"
    if [ -n "$keep" ]; then mkdir -p "/host$keep"; mount --bind "/kept-$d" "/host$keep"; fi
done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose rig "/host$TOLVA_RIG"
mkdir -p /dev/shm
mount -t tmpfs tmpfs /dev/shm
mount --bind /dev "/host/dev"
mount --bind /dev/shm "/host/dev/shm"
mount --bind /proc "/host/proc"
mount --bind /sys "/host/sys"
mount -t configfs none "/host/sys/kernel/config"
chroot /host /bin/sh "$TOLVA_SUITE" > "/host$TOLVA_RIG/work/suite.out" 2>&1
echo $? > "/host$TOLVA_RIG/work/suite.rc"
dmesg > "/host$TOLVA_RIG/work/kernel.log"
sync
poweroff -f
