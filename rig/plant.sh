#!/bin/sh
# plant.sh NAME...: the tier run against DLLs with a fault planted, to show that it fails
# them. For each NAME: a copy of the project's tracked files with rig/planted/NAME.patch
# applied to the copy's src/, its DLL and tolvawrite.exe built in a folder of their own
# (build/planted/NAME), and the whole tier run on that DLL in a tier folder of its own,
# the guest and the Wine prefix copied from the tier's (./run usb first). The shipped DLL,
# its sources and the tier's own folder are not touched. The planted tiers run side by
# side; each one's verdict lines are printed. Exit code 0 when every planted fault failed
# its tier (a tier that passes a planted fault is the failure here).
set -u
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
. "$RIG_DIR/rig-env.sh"
TIER=$RIG_BUILD
[ -d "$TIER/guest" ] && [ -f "$TIER/wineprefix/.tolva-null-display" ] ||
    { echo "plant: run ./run usb once first (no guest or prefix in $TIER)" >&2; exit 2; }

plant() {
    name=$1
    patch=$RIG_DIR/planted/$name.patch
    home=$TOLVA_BUILD/planted/$name
    [ -f "$patch" ] || { echo "plant: no $patch" >&2; return 2; }
    rm -rf "$home"
    mkdir -p "$home/tree" "$home/rig"
    git -C "$TOLVA_ROOT" ls-files | tar -C "$TOLVA_ROOT" -cf - -T - | tar -C "$home/tree" -xf -
    patch -s -d "$home/tree" -p1 < "$patch" || { echo "plant: $name.patch does not apply" >&2; return 2; }
    { cmake -S "$home/tree" -B "$home/build" -DCMAKE_TOOLCHAIN_FILE="$home/tree/cmake/mingw-i686.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DTOLVA_DIST_DIR="$home/dist" &&
      cmake --build "$home/build" -j "$(nproc)" --target tolvawrite_folder; } > "$home/build.out" 2>&1 ||
        { tail -20 "$home/build.out"; echo "plant: $name does not build" >&2; return 2; }
    cp -a "$TIER/guest" "$TIER/wineprefix" "$home/rig/"
    RIG_BUILD=$home/rig RIG_TOOL_DIR=$home/build/tool sh "$RIG_DIR/usb-tier.sh" > "$home/tier.out" 2>&1
    echo $? > "$home/tier.rc"
}

pids=
for name in "$@"; do
    plant "$name" &
    pids="$pids $!"
done
# shellcheck disable=SC2086
wait $pids
status=0
for name in "$@"; do
    home=$TOLVA_BUILD/planted/$name
    rc=$(cat "$home/tier.rc" 2>/dev/null || echo none)
    echo "== planted $name: the tier's exit code $rc ($home/tier.out)"
    grep -E '^(FAIL|KNOWN|usb tier)' "$home/tier.out" 2>/dev/null
    [ "$rc" = 1 ] || status=1
done
exit "$status"
