#!/bin/sh
# Builds the guest once and keeps it in the build folder: the pinned Debian kernel
# (uncompressed, so that QEMU starts it without the BIOS) and a busybox initramfs with
# only the modules the tier needs. A second run finds both and does nothing.
set -eu
. "$(dirname "$0")/rig-env.sh"
GUEST=$RIG_BUILD/guest
KERNEL=$GUEST/kernel
mkdir -p "$KERNEL"

VMLINUX=$GUEST/vmlinux-$KERNEL_RELEASE
INITRD=$GUEST/initrd-$KERNEL_RELEASE.gz
if [ ! -f "$KERNEL/.unpacked-$KERNEL_VERSION" ]; then
    rm -rf "$KERNEL"/*
    (cd "$KERNEL" && apt-get download -q "$KERNEL_PACKAGE=$KERNEL_VERSION" 2>/dev/null) || {
        echo "rig: cannot fetch $KERNEL_PACKAGE $KERNEL_VERSION from Debian (pin a newer one in rig/rig-env.sh)" >&2
        exit 1
    }
    dpkg -x "$KERNEL"/*.deb "$KERNEL/root"
    rm -f "$KERNEL"/*.deb
    depmod -b "$KERNEL/root" "$KERNEL_RELEASE"
    touch "$KERNEL/.unpacked-$KERNEL_VERSION"
fi

# The bzImage carries the kernel as a zstd frame: unpacked, QEMU boots it directly
# (through its PVH entry) instead of through the BIOS.
if [ ! -f "$VMLINUX" ]; then
    image=$KERNEL/root/boot/vmlinuz-$KERNEL_RELEASE
    offset=$(grep -abo "$(printf '\050\265\057\375')" "$image" | head -1 | cut -d: -f1)
    tail -c +$((offset + 1)) "$image" | zstd -dcq > "$VMLINUX.part" 2>/dev/null || true
    [ -s "$VMLINUX.part" ] || { echo "rig: cannot unpack the kernel of $KERNEL_PACKAGE" >&2; exit 1; }
    mv "$VMLINUX.part" "$VMLINUX"
fi

INIT=$TOLVA_ROOT/rig/init.sh
if [ -f "$INITRD" ] && [ "$INITRD" -nt "$INIT" ] && [ "$INITRD" -nt "$0" ]; then
    exit 0
fi
tree=$GUEST/initramfs
rm -rf "$tree"
mkdir -p "$tree/bin" "$tree/proc" "$tree/sys" "$tree/dev" "$tree/host" "$tree/modules"
cp /bin/busybox "$tree/bin/busybox"
cp "$INIT" "$tree/init"
chmod +x "$tree/init"
# Every module with its dependencies, in load order, once.
for m in $RIG_MODULES; do
    modprobe -d "$KERNEL/root" -S "$KERNEL_RELEASE" --show-depends "$m" | awk '$1 == "insmod" { print $2 }'
done | awk '!seen[$0]++' > "$tree/modules/order.full"
: > "$tree/modules/order"
# Unpacked here: busybox's insmod takes plain modules only.
while read -r path; do
    name=$(basename "$path")
    case "$name" in
        *.ko.xz) name=${name%.xz}; xz -dc "$path" > "$tree/modules/$name" ;;
        *) cp "$path" "$tree/modules/$name" ;;
    esac
    echo "$name" >> "$tree/modules/order"
done < "$tree/modules/order.full"
rm "$tree/modules/order.full"
(cd "$tree" && find . | cpio -o -H newc --quiet) | gzip -1 > "$INITRD.part"
mv "$INITRD.part" "$INITRD"
