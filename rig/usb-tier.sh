#!/bin/sh
# The real storage tier (./run usb): the shipped DLL under Wine in a QEMU guest, through
# Wine's own SCSI pass-through, the guest's usb-storage and dummy_hcd, to tolva-gadget.
# Here on the machine: the guest image, the gadget, the files, and the same jobs on the
# virtual device for their command logs; then one guest for every job; then the verdict.
set -eu
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
. "$RIG_DIR/rig-env.sh"
. "$RIG_DIR/jobs.sh"
. "$RIG_DIR/faults.sh"
. "$TOLVA_ROOT/scripts/wine-env.sh"
WORK=$RIG_BUILD/work
TOOL=$TOLVA_BUILD/tool/tolvawrite.exe
started=$(date +%s)
mkdir -p "$RIG_BUILD"
exec 9> "$RIG_BUILD/tier.lock"
flock -n 9 || { echo "rig: another run of the tier is using $RIG_BUILD" >&2; exit 1; }

build_gadget() {
    { cmake -S "$RIG_DIR/gadget" -B "$RIG_BUILD/gadget" -DCMAKE_BUILD_TYPE=Release &&
      cmake --build "$RIG_BUILD/gadget" -j "$(nproc)" --target tolva-gadget sg-replay disk-nodes in-view gadget_test; } \
        > "$RIG_BUILD/gadget-build.out" 2>&1 ||
        { cat "$RIG_BUILD/gadget-build.out"; echo "rig: the gadget does not build" >&2; return 1; }
    "$RIG_BUILD/gadget/gadget_test" --gtest_brief=1 > "$RIG_BUILD/gadget-test.out" 2>&1 ||
        { cat "$RIG_BUILD/gadget-test.out"; echo "rig: the gadget's own tests failed" >&2; return 1; }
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

sh "$RIG_DIR/boot.sh" "$RIG_DIR/guest-suite.sh" > "$WORK/boot.out" 2>&1 &
guest=$!

# The same jobs on the virtual device, in the same order, meanwhile.
(
    cd "$WORK/virtual"
    for f in ../boot.bin ../writer.bin ../mbr.img ../system2.img; do cp "$f" .; done
    # shellcheck disable=SC2086
    xvfb-run -a sh -c '
        wine "$0" --virtual device --command-log main.log --progress lines $1 > main.out 2>&1
        wine "$0" --virtual device --command-log reload.log --progress lines $2 > reload.out 2>&1
        wine "$0" --virtual fault-device --command-log fault.log --progress lines $3 > fault.out 2>&1
        true' "$TOOL" "$JOB_main" "$JOB_reload" "$JOB_fault"
)
guest_rc=0
wait "$guest" || guest_rc=$?

sh "$RIG_DIR/verdict.sh" "$WORK" "$guest_rc" "$started"
