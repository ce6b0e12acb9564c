# Sourced by the real storage tier's scripts: the pinned guest kernel and the folders.
# The kernel is Debian's package, pinned so that every run boots the same one; when
# Debian's archive drops this version, pin the newest linux-image-*-amd64 instead.
# 6.12 rather than bookworm's 6.1: from 6.10 on dummy_hcd runs its frames on a high
# resolution timer; with 6.1's jiffy timer (HZ=250) every USB transfer waits for a tick.
KERNEL_PACKAGE=linux-image-6.12.121+deb12-amd64
KERNEL_VERSION=6.12.121-1~deb12u1
KERNEL_RELEASE=6.12.121+deb12-amd64
TOLVA_ROOT=${TOLVA_ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
TOLVA_BUILD=${TOLVA_BUILD:-$TOLVA_ROOT/build}
RIG_BUILD=$TOLVA_BUILD/rig
# The guest's modules: the shares, the USB host and gadget sides, the SCSI disk.
RIG_MODULES="virtio_pci 9pnet_virtio 9p configfs dummy_hcd libcomposite usb_f_fs usb-storage sd_mod sg"
