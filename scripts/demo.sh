#!/bin/sh
# A dry run of every job on the virtual Tolva device, for a newcomer to follow.
# Called by `./run demo [--gui]` under Xvfb with one wineserver running.
#   - realistic images: a FAT file system behind an MBR (mkfs.fat, sfdisk), a second FAT
#     image, a boot loader and a writer file of the sizes such files have;
#   - tolvawrite.exe: a write with erase, a verify and an upload in one run, then a
#     load-upload in a second run (the virtual device keeps its state in files), then a
#     removable-disk write into a disk image file through the project's USBDisk.dll;
#   - checks of what came back, and a summary with each job's throughput.
#   - --all on a station of two virtual devices at once, with a --json record;
# --gui runs the jobs in the DLL's own dialog and saves a screenshot of it mid-transfer.
set -eu
. "$(dirname "$0")/wine-env.sh"

GUI=0
[ "${1:-}" = "--gui" ] && GUI=1
OUT="$TOLVA_ROOT/demo-out"
TOOL="$TOLVA_BUILD/tool"
rm -rf "$OUT"
mkdir -p "$OUT" "$TOOL/UsbUbp" "$TOOL/ImageWriter"
cd "$OUT"

say() { printf '\n== %s\n' "$*"; }

say "Making the images"
# The boot loader and the writer file: plain names, found by the DLL in UsbUbp\ and
# ImageWriter\ beside it.
head -c 24576 /dev/urandom >"$TOOL/UsbUbp/tolva_ubp.bin"
head -c 163840 /dev/urandom >"$TOOL/ImageWriter/tolva_writer.bin"
# System image 1: 32 MiB, an MBR whose one FAT partition starts at sector 2048 and fills
# the rest; the partition's end is where the device's second image begins.
truncate -s 32M system1.img
printf 'label: dos\nstart=2048, type=c\n' | /usr/sbin/sfdisk -q system1.img
/usr/sbin/mkfs.fat -F 16 -n TOLVASYS --offset 2048 system1.img >/dev/null
# System image 2: an 8 MiB FAT file system of its own (user data).
/usr/sbin/mkfs.fat -C -F 12 -n TOLVADATA system2.img 8192 >/dev/null
# The removable disk: a 64 MiB disk image file that USBDisk.dll serves.
truncate -s 64M disk.img
ls -l "$TOOL/UsbUbp/tolva_ubp.bin" "$TOOL/ImageWriter/tolva_writer.bin" system1.img system2.img disk.img |
    awk '{ printf "  %-48s %10d bytes\n", $NF, $5 }'
/usr/sbin/sfdisk -l system1.img | sed -n '/^Device/,$p' | sed 's/^/  /'

RUN_OPTIONS="--virtual device"
[ "$GUI" = 1 ] && RUN_OPTIONS="$RUN_OPTIONS --modal --yes"
SUMMARY="$OUT/summary.txt"
: >"$SUMMARY"

# On a terminal the progress lines are redrawn in place, as the tool does on a console.
PROGRESS="--progress lines"
[ -t 1 ] && PROGRESS="--progress in-place"

# Runs the tool, shows what it prints, keeps its summary lines without their numbers.
tolvawrite() {
    printf '$ tolvawrite %s\n' "$*"
    # shellcheck disable=SC2086
    wine "$TOOL/tolvawrite.exe" $RUN_OPTIONS $PROGRESS "$@" | tee tool.log
    tr -d '\r' <tool.log | sed -n '/^summary:/,$p' | sed 1d | sed -E 's/^  [0-9]+ //' >>"$SUMMARY"
}

# The screenshot: the write's first image takes some seconds in the dialog.
screenshot_later() {
    (sleep "$1"; import -window root "$OUT/progress-dialog.png" 2>/dev/null) &
    SHOT=$!
}

say "Device: write with erase, verify, upload (one run)"
[ "$GUI" = 1 ] && screenshot_later 3
tolvawrite write --erase --boot tolva_ubp.bin --writer tolva_writer.bin --image1 system1.img --image2 system2.img \
    verify --image1 system1.img --image2 system2.img \
    upload --image1 system1.img --image1-out upload1.img --image2 system2.img --image2-out upload2.img
[ "$GUI" = 1 ] && wait "$SHOT"

say "Device: load-upload in a new run, the second image found behind the first partition"
tolvawrite load-upload --boot tolva_ubp.bin --writer tolva_writer.bin \
    --image1-out loaded1.img --image1-sectors 2048 --image2-out loaded2.img --image2-sectors 16384

say "Removable disk: three images into disk.img"
tolvawrite disk --disk disk.img --image1 system1.img --image2 system2.img --image2-offset 33554432 \
    --image2-length 16777216 --image3 "$TOOL/ImageWriter/tolva_writer.bin"

say "Two devices at once: --all on a station of two virtual devices, with a record"
mkdir -p station
printf 'E\nF\n' >station/devices.txt
: >line.json
# shellcheck disable=SC2086
wine "$TOOL/tolvawrite.exe" --virtual station devices
ALL_STATUS=0
# shellcheck disable=SC2086
wine "$TOOL/tolvawrite.exe" --virtual station $PROGRESS --all --json line.json \
    write --erase --boot tolva_ubp.bin --writer tolva_writer.bin --image1 system1.img --image2 system2.img \
    verify --image1 system1.img --image2 system2.img || ALL_STATUS=$?
printf '  line.json: %s lines\n' "$(wc -l <line.json)"

say "Checks"
CHECKS="$OUT/checks.txt"
: >"$CHECKS"
check() {
    if eval "$2" >/dev/null 2>&1; then echo "  ok      $1" >>"$CHECKS"; else echo "  FAILED  $1" >>"$CHECKS"; fi
}
check "upload1.img equals system1.img" "cmp upload1.img system1.img"
check "upload2.img equals system2.img" "cmp upload2.img system2.img"
check "loaded1.img is the first 1 MiB of system1.img" "cmp -n 1048576 loaded1.img system1.img"
check "loaded2.img equals system2.img (found at the partition's end)" "cmp loaded2.img system2.img"
check "disk.img holds system1.img from byte 0" "cmp -n 33554432 disk.img system1.img"
check "disk.img holds system2.img at 32 MiB" "cmp -i 33554432:0 -n 8388608 disk.img system2.img"
check "disk.img holds the writer file at 48 MiB" "cmp -i 50331648:0 -n 163840 disk.img $TOOL/ImageWriter/tolva_writer.bin"
check "fdisk finds the partition on disk.img" "/usr/sbin/fdisk -l disk.img | grep -q 'disk.img1 .*2048 .*65535'"
check "--all passed on both devices" "test $ALL_STATUS = 0"
check "line.json holds a write and a verify for each device" "test \$(grep -c '\"outcome\":\"succeeded\"' line.json) = 4"
check "station/F holds system2.img behind system1.img" "cmp -i 33554432:0 -n 8388608 station/F/area1.bin system2.img"
cat "$CHECKS"
printf '  file: %s\n' "$(file -b disk.img)"
/usr/sbin/fdisk -l disk.img | sed -n '/^Device/,$p' | sed 's/^/  fdisk: /'
if [ "$GUI" = 1 ]; then
    check "screenshot of the progress dialog" "test -s progress-dialog.png"
    echo "  screenshot: $OUT/progress-dialog.png"
fi

say "Summary (job, outcome, bytes, time, throughput)"
awk '{ printf "  %d %s\n", NR, $0 }' "$SUMMARY"
if grep -q FAILED "$CHECKS" || grep -qv succeeded "$SUMMARY" || [ "$(wc -l <"$SUMMARY")" -ne 5 ]; then
    echo "the demo did not go through" >&2
    exit 1
fi
echo "all 5 jobs succeeded; outputs in $OUT"
