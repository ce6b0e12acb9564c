#!/bin/sh
# Makes the master boot record of a disk whose first partition starts at sector 63 and
# holds 1,000,000 sectors, with sfdisk on a sparse image just large enough for it, and
# keeps its first sector.   usage: make_mbr.sh SFDISK OUTPUT
set -eu
sfdisk=$1
out=$2
image="$out.disk"
rm -f "$image"
truncate -s $(( (63 + 1000000) * 512 )) "$image"
printf 'label: dos\nlabel-id: 0x544f4c56\nstart=63, size=1000000, type=83\n' |
    "$sfdisk" --quiet --no-reread --no-tell-kernel "$image" >/dev/null
head -c 512 "$image" > "$out"
rm -f "$image"
