#!/bin/sh
# What a Linux host developer does, run as a test: cmake --install of the native build
# into a scratch prefix, the guide's minimal host (the same text as the guide's) built
# with pkg-config against the installed library, and run. This machine has no Tolva
# device: the host must say so and end with 1.
# usage: install_and_host.sh BUILD_DIR MINIMAL_HOST_C GUIDE_MD
set -eu
build=$1
host_source=$2
guide=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The guide shows the host as it is built here, byte for byte.
sed -n '/^```c$/,/^```$/p' "$guide" | sed '1d;$d' > "$scratch/guide_host.c"
cmp -s "$scratch/guide_host.c" "$host_source" || { echo "the guide's host differs from $host_source"; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
for name in tolvawriter.h tolvawriter.pc 60-tolva.rules libtolvawriter.so libtolvawriter.so.1; do
    [ -n "$(find "$scratch/usr" -name "$name")" ] || { echo "not installed: $name"; exit 1; }
done
pc_dir=$(dirname "$(find "$scratch/usr" -name tolvawriter.pc)")
lib_dir=$(dirname "$(find "$scratch/usr" -name libtolvawriter.so.1)")
rules=$(find "$scratch/usr" -name 60-tolva.rules)
grep -q 'SUBSYSTEM=="scsi_generic", ATTRS{idVendor}==".*", ATTRS{idProduct}==".*", GROUP="plugdev", MODE="0660"' \
    "$rules" || { echo "the udev rule is not the expected one"; cat "$rules"; exit 1; }

export PKG_CONFIG_PATH="$pc_dir"
cd "$scratch"
cp "$host_source" minimal_host.c
# shellcheck disable=SC2046
cc -Wall -Wextra -o minimal_host minimal_host.c $(pkg-config --cflags --libs tolvawriter)
status=0
LD_LIBRARY_PATH="$lib_dir" ./minimal_host boot.bin writer.bin system.img > out.txt 2>&1 || status=$?
cat out.txt
[ "$status" -eq 1 ] || { echo "the host ended with $status"; exit 1; }
grep -q '^libtolvawriter 1.0.0$' out.txt
grep -q '^no Tolva device found$' out.txt
echo "installed, built with pkg-config and run"
