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
# RIG_BUILD may be given (a tier of its own, run beside another); in the guest it is the
# folder the kernel's command line names.
RIG_BUILD=${RIG_BUILD:-${TOLVA_RIG:-$TOLVA_BUILD/rig}}
# The guest's modules: the shares, the USB host and gadget sides, the SCSI disk.
RIG_MODULES="virtio_pci 9pnet_virtio 9p configfs dummy_hcd libcomposite usb_f_fs usb-storage sd_mod sg"
# The buses of dummy_hcd and the drive letter of each one's disk (init.sh loads as many):
# 0 the Tolva chip of the compared jobs, 1 the plain stick on a lower letter, NATIVE_BUS
# the chip of the native loop, from FAULT_BUS one chip for each row of faults.txt,
# ALL_BUS the second chip of --all, MODAL_BUS the modal run's, LATE_BUS the chip that
# comes back too late, DRIVE_BUS and the next one the two chips of --drive (the second
# chosen), BIG_BUS the plain stick beyond 2 TiB.
BUS_LETTERS="0:e 1:d 2:f 3:g 4:h 5:i 6:j 7:k 8:l 9:m 10:n 11:o 12:p 13:q 14:r 15:s"
NATIVE_BUS=2
FAULT_BUS=3
ALL_BUS=10
MODAL_BUS=11
LATE_BUS=12
DRIVE_BUS=13
BIG_BUS=15
# The stick beyond 2 TiB: 2^32 sectors and 8 MiB, kept in a sparse file.
BIG_SECTORS=$(((1 << 32) + 16384))
# The native tool's buses, 16 to 23: no drive letters (the tool names a device by its
# USB port path), only names for their disks' fixed nodes. NATIVE_TOOL_BUS the chip of
# the native main job (NATIVE_BUS's chip is its bare loop again), then the modal run's,
# the late chip's, the two of --drive, one for each slow fault from NATIVE_SLOW_BUS, and
# a second chip for --all (beside ALL_BUS's). The other faults and the disk jobs use the
# Wine path's chips and sticks once its jobs on them are done: the library gives each USB
# port one of 24 slots, and a 25th disk present at once would take the slot of a chip
# that is off the bus after its start.
NATIVE_NAMES="16:n16 17:n17 18:n18 19:n19 20:n20 21:n21 22:n22 23:n23"
NATIVE_TOOL_BUS=16
NATIVE_MODAL_BUS=17
NATIVE_LATE_BUS=18
NATIVE_DRIVE_BUS=19
NATIVE_SLOW_BUS=21
NATIVE_ALL_BUS=23
# Each letter's fixed device node is NODE_DIR/LETTER/disk, in a folder of its own so that
# a job's mount namespace can hide it.
NODE_DIR=/dev/tolva
letter_of() { for pair in $BUS_LETTERS $NATIVE_NAMES; do [ "${pair%%:*}" = "$1" ] && echo "${pair#*:}"; done; }
