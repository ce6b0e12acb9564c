#!/bin/sh
# The tier's guest side, run as root in the guest, chrooted into this machine's root:
# two gadgets on the two buses of dummy_hcd (the Tolva chip, and a plain USB stick on a
# lower drive letter), Wine with D: and E: mapped to fixed device nodes, then every job
# through tolvawrite.exe with the shipped DLL. It leaves outputs, logs and times in
# work/; the host judges them (usb-tier.sh).
set -u
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
TOLVA_ROOT=$(dirname "$RIG_DIR")
. "$RIG_DIR/rig-env.sh"
. "$RIG_DIR/jobs.sh"
. "$RIG_DIR/faults.sh"
WORK=$RIG_BUILD/work
GADGET=$RIG_BUILD/gadget/tolva-gadget
REPLAY=$RIG_BUILD/gadget/sg-replay
TOOL=$TOLVA_BUILD/tool/tolvawrite.exe
CONFIG=/sys/kernel/config/usb_gadget
export WINEPREFIX=$RIG_BUILD/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=/tmp/home DISPLAY=:7
mkdir -p "$HOME"
cd "$WORK" || exit 1
: > results.txt

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# The gadget on bus $2: one FunctionFS function under configfs, mounted for its program.
make_gadget() {
    g=$CONFIG/$1
    mkdir -p "$g" && cd "$g" || return 1
    echo 0x1d6b > idVendor
    echo "$3" > idProduct
    mkdir -p strings/0x409 configs/c.1 "functions/ffs.$1"
    echo "Tolva" > strings/0x409/manufacturer
    echo "$1" > strings/0x409/product
    echo "000$2" > strings/0x409/serialnumber
    ln -s "functions/ffs.$1" configs/c.1/ 2>/dev/null
    cd "$WORK" || return 1
    mkdir -p "/dev/ffs-$1"
    mount -t functionfs "$1" "/dev/ffs-$1"
}

# "major:minor" of the disk that the gadget on bus $1 gives the kernel, or nothing.
disk_dev() {
    for b in /sys/block/sd*; do
        [ -e "$b/dev" ] || continue
        case "$(readlink -f "$b")" in *"/dummy_hcd.$1/"*) cat "$b/dev"; return ;; esac
    done
}

node_dev() {
    [ -b "$1" ] && printf '%d:%d' "0x$(stat -c %t "$1")" "0x$(stat -c %T "$1")"
}

# Wine keeps a drive's device file open by name: each drive letter maps to one fixed
# node, made again only when the kernel gives the returning disk other numbers.
watch_nodes() {
    while :; do
        for pair in "0 tolva-e" "1 tolva-d"; do
            set -- $pair
            dev=$(disk_dev "$1")
            if [ -n "$dev" ] && [ "$dev" != "$(node_dev "/dev/$2")" ]; then
                rm -f "/dev/$2"
                mknod "/dev/$2" b "${dev%:*}" "${dev#*:}"
                echo "$(now) /dev/$2 = $dev" >> nodes.log
            fi
        done
        sleep 0.05
    done
}

wait_disk() {
    for _ in $(seq 200); do
        dev=$(disk_dev "$1")
        [ -n "$dev" ] && [ "$dev" = "$(node_dev "/dev/$2")" ] && return 0
        sleep 0.05
    done
    return 1
}

wait_gone() {
    for _ in $(seq 100); do
        [ -z "$(disk_dev "$1")" ] && return 0
        sleep 0.05
    done
}

start_tolva() {  # name folder [fault]
    mkdir -p "$2"
    "$GADGET" --ffs /dev/ffs-tolva --udc-file "$CONFIG/tolva/UDC" --udc dummy_udc.0 --tolva "$2/" \
        --log "$1.gadget.log" --trace "$1.trace" ${3:+--fault "$3"} > "$1.gadget.out" 2>&1 &
    GADGET_PID=$!
    wait_disk 0 tolva-e || echo "$1: the Tolva disk did not appear" >> problems.txt
}

stop_tolva() {
    kill -TERM "$GADGET_PID" 2>/dev/null
    wait "$GADGET_PID" 2>/dev/null
    wait_gone 0
}

# run_job NAME FOLDER FAULT ARGS...: one tolvawrite run against a fresh gadget process.
run_job() {
    name=$1 folder=$2 fault=$3
    shift 3
    start_tolva "$name" "$folder" "$fault"
    t0=$(now)
    timeout 200 wine "$TOOL" --usb-property --progress lines "$@" > "$name.out" 2>&1
    rc=$?
    echo "$name $rc $(since "$t0")" >> results.txt
    stop_tolva
}

Xvfb :7 -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
wineserver -p
wine cmd /c exit >/dev/null 2>&1 &
WARMUP=$!

make_gadget tolva 0 0x0104 && make_gadget plain 1 0x0105 || { echo "no configfs gadget" >> problems.txt; exit 1; }
watch_nodes &
"$GADGET" --ffs /dev/ffs-plain --udc-file "$CONFIG/plain/UDC" --udc dummy_udc.1 --plain "$WORK/plain.img" \
    --sectors 16384 --trace plain.trace > plain.gadget.out 2>&1 &
wait_disk 1 tolva-d || echo "the plain disk did not appear" >> problems.txt
wait "$WARMUP"

# shellcheck disable=SC2086
run_job main "$WORK/device" "" $JOB_main
# shellcheck disable=SC2086
run_job reload "$WORK/device" "" $JOB_reload
for f in $FAULTS; do
    # shellcheck disable=SC2086
    run_job "fault-${f%%:*}" "$WORK/device-${f%%:*}" "$f" $JOB_fault
done

# The removable-disk job through USBDisk.dll on the plain stick, by its device path; then
# the stick's bytes as Linux reads them from the disk itself.
t0=$(now)
timeout 200 wine "$TOOL" --progress lines disk --disk '\\.\D:' --image1 ./disk-1.img --image2 ./disk-2.img \
    --image3 ./disk-3.img > disk.out 2>&1
echo "disk $? $(since "$t0")" >> results.txt
dd if=/dev/tolva-d of=disk-readback.img bs=64k count=4 iflag=direct 2>/dev/null

# The native loop: the main job's commands straight through SG_IO, on a device of their own.
start_tolva native "$WORK/device-native"
"$REPLAY" /dev/tolva-e main.gadget.log > native.out 2>&1
stop_tolva
exit 0
