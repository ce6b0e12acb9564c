#!/bin/sh
# The real storage tier (./run usb): the shipped DLL under Wine in a QEMU guest, through
# Wine's own SCSI pass-through, the guest's usb-storage and dummy_hcd, to tolva-gadget;
# and the native tool over libtolvawriter beside it, through SG_IO on the chips' sg nodes.
# Here on the machine: the guest image, the gadget, the files, and the same jobs on the
# virtual device for their command logs; then one guest for every job; then the verdict
# (rig/verdict). RIG_TOOL_DIR names another folder with tolvawrite.exe and the DLL to
# test (a DLL built with a fault planted, rig/plant.sh); RIG_BUILD another tier folder.
# Exit code 3: the guest ended without the suite's result (boot.sh).
set -eu
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
. "$RIG_DIR/rig-env.sh"
. "$TOLVA_ROOT/scripts/wine-env.sh"
WORK=$RIG_BUILD/work
TOOL=${RIG_TOOL_DIR:-$TOLVA_BUILD/tool}/tolvawrite.exe
NATIVE_TOOL=$TOLVA_BUILD/native/tolvawrite
started=$(date +%s)
mkdir -p "$RIG_BUILD"
exec 9> "$RIG_BUILD/tier.lock"
flock -n 9 || { echo "rig: another run of the tier is using $RIG_BUILD" >&2; exit 1; }

build_gadget() {
    { cmake -S "$RIG_DIR/gadget" -B "$RIG_BUILD/gadget" -DCMAKE_BUILD_TYPE=Release &&
      cmake --build "$RIG_BUILD/gadget" -j "$(nproc)" --target tolva-gadget sg-replay disk-nodes in-view \
          tier-verdict gadget_test verdict_test; } \
        > "$RIG_BUILD/gadget-build.out" 2>&1 ||
        { cat "$RIG_BUILD/gadget-build.out"; echo "rig: the gadget does not build" >&2; return 1; }
    for test in gadget_test verdict_test; do
        "$RIG_BUILD/gadget/$test" --gtest_brief=1 > "$RIG_BUILD/$test.out" 2>&1 ||
            { cat "$RIG_BUILD/$test.out"; echo "rig: the tier's own tests ($test) failed" >&2; return 1; }
    done
}

# The guest's prefix, and Wine's null display in it: the jobs' windows are made and run
# their messages, but nothing draws them, and no X server or display connection costs the
# guest's emulated time.
make_prefix() {
    [ -f "$PREFIX/.tolva-ready" ] || WINEPREFIX=$PREFIX sh "$TOLVA_ROOT/scripts/wine-prefix.sh"
    if [ ! -f "$PREFIX/.tolva-null-display" ]; then
        WINEPREFIX=$PREFIX wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null 2>&1
        WINEPREFIX=$PREFIX wineserver -w
        touch "$PREFIX/.tolva-null-display"
    fi
}

# The guest, the gadget and the prefix side by side: on a fresh machine each takes
# seconds to tens of seconds, and they need nothing of each other.
PREFIX=$RIG_BUILD/wineprefix
sh "$RIG_DIR/guest-image.sh" &
image=$!
build_gadget &
gadget=$!
make_prefix &
prefix=$!
ready=0
wait "$image" || ready=1
wait "$gadget" || ready=1
wait "$prefix" || { echo "rig: the guest's Wine prefix could not be made" >&2; ready=1; }
[ "$ready" = 0 ] || exit 1

# A drive letter for each bus's disk, by its fixed node.
for pair in $BUS_LETTERS; do
    letter=${pair#*:}
    rm -f "$PREFIX/dosdevices/$letter:" "$PREFIX/dosdevices/$letter::"
    ln -s "$NODE_DIR/$letter/disk" "$PREFIX/dosdevices/$letter::"
done

rm -rf "$WORK"
mkdir -p "$WORK/virtual"
sh "$RIG_DIR/make-images.sh" "$WORK"
truncate -s $((BIG_SECTORS * 512)) "$WORK/big.img"
printf 'TOOL=%s\nNATIVE_TOOL=%s\n' "$TOOL" "$NATIVE_TOOL" > "$WORK/tier.env"

sh "$RIG_DIR/boot.sh" "$RIG_DIR/guest-suite.sh" > "$WORK/boot.out" 2>&1 &
guest=$!

# The same jobs on the virtual device, meanwhile.
xvfb-run -a sh "$RIG_DIR/virtual-jobs.sh" "$TOOL" "$WORK" > "$WORK/virtual/jobs.out" 2>&1
guest_rc=0
wait "$guest" || guest_rc=$?
if [ "$guest_rc" = 3 ]; then
    cat "$WORK/boot.out" >&2
    echo "usb tier: no result: the guest ended without the suite's result (a boot failure or an emulator crash)" >&2
    exit 3
fi
"$RIG_BUILD/gadget/tier-verdict" "$WORK" "$RIG_DIR/faults.txt" "$guest_rc" "$(($(date +%s) - started))"
