#!/bin/sh
# make-images.sh DIR: the tier's files. mbr.img is a disk image with a real partition
# table and a FAT file system that fills it to the end, so that an upload finds the
# second image right behind it; the plain disk is the USB stick the DLL must pass over
# and the disk jobs write to.
set -eu
dir=$1
pattern() { head -c "$2" /dev/urandom > "$dir/$1"; }
pattern boot.bin 6000
pattern writer.bin 9000
pattern system2.img 32768
pattern long.img 1048576
pattern disk-1.img 65536
pattern disk-2.img 40960
pattern disk-3.img 12288
rm -f "$dir/mbr.img"
# Small: under software emulation every 2048-byte command costs milliseconds.
truncate -s 256K "$dir/mbr.img"
echo 'start=64, type=01' | sfdisk -q "$dir/mbr.img"
mkfs.fat -F 12 --offset 64 -n TOLVA "$dir/mbr.img" 224 >/dev/null
truncate -s 8M "$dir/plain.img"
