#!/bin/sh
# The tier's guest side, run as root in the guest, chrooted into this machine's root:
# gadgets on the three buses of dummy_hcd (the Tolva chip, a plain USB stick on a lower
# drive letter, and a second Tolva chip for the fault that takes the kernel's 100-second
# time-out, run beside the rest in a Wine prefix of its own), Wine with D:, E: and F:
# mapped to fixed device nodes, then every job through tolvawrite.exe with the shipped
# DLL. It leaves outputs, logs and times in work/; the host judges them (usb-tier.sh).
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
export WINEPREFIX=$RIG_BUILD/wineprefix SLOW_PREFIX=$RIG_BUILD/wineprefix-slow WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
        for pair in "0 tolva-e" "1 tolva-d" "2 tolva-f"; do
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

start_tolva() {  # bus name folder [fault]: sets GADGET_PID
    mkdir -p "$3"
    "$GADGET" --ffs "/dev/ffs-tolva$1" --udc-file "$CONFIG/tolva$1/UDC" --udc "dummy_udc.$1" --tolva "$3/" \
        --log "$2.gadget.log" --trace "$2.trace" ${4:+--fault "$4"} > "$2.gadget.out" 2>&1 &
    GADGET_PID=$!
    wait_disk "$1" "$(node_of "$1")" || echo "$2: the Tolva disk did not appear" >> problems.txt
}

node_of() { [ "$1" = 0 ] && echo tolva-e || echo tolva-f; }

stop_tolva() {  # bus pid
    kill -TERM "$2" 2>/dev/null
    wait "$2" 2>/dev/null
    wait_gone "$1"
}

# run_job BUS NAME FOLDER FAULT ARGS...: one tolvawrite run against a fresh gadget process,
# ended (exit code 124) when it takes longer than JOB_LIMIT seconds.
JOB_LIMIT=200
run_job() {
    bus=$1 name=$2 folder=$3 fault=$4
    shift 4
    start_tolva "$bus" "$name" "$folder" "$fault"
    pid=$GADGET_PID
    t0=$(now)
    timeout "$JOB_LIMIT" wine "$TOOL" --usb-property --progress lines "$@" > "$name.out" 2>&1
    rc=$?
    echo "$name $rc $(since "$t0")" >> results.txt
    stop_tolva "$bus" "$pid"
}

Xvfb :7 -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
# A window kept open for the whole suite keeps each prefix's desktop process (explorer)
# alive: otherwise every tolvawrite run starts one anew, about 8 s under emulation.
for prefix in "$WINEPREFIX" "$SLOW_PREFIX"; do
    WINEPREFIX=$prefix wineserver -p
    WINEPREFIX=$prefix wine notepad >/dev/null 2>&1 &
done
wine cmd /c exit >/dev/null 2>&1 &
WARMUP=$!

make_gadget tolva0 0 0x0104 && make_gadget plain 1 0x0105 && make_gadget tolva2 2 0x0106 ||
    { echo "no configfs gadget" >> problems.txt; exit 1; }
watch_nodes &
"$GADGET" --ffs /dev/ffs-plain --udc-file "$CONFIG/plain/UDC" --udc dummy_udc.1 --plain "$WORK/plain.img" \
    --sectors 16384 --trace plain.trace > plain.gadget.out 2>&1 &
wait_disk 1 tolva-d || echo "the plain disk did not appear" >> problems.txt
# The slow fault first and beside everything else, on its own bus and prefix.
# shellcheck disable=SC2086
(export WINEPREFIX=$SLOW_PREFIX JOB_LIMIT=400; run_job 2 "fault-${SLOW_FAULT%%:*}" "$WORK/device-${SLOW_FAULT%%:*}" "${SLOW_FAULT%:*}" \
    $JOB_fault) &
SLOW=$!
wait "$WARMUP"

# shellcheck disable=SC2086
run_job 0 main "$WORK/device" "" $JOB_main
# shellcheck disable=SC2086
run_job 0 reload "$WORK/device" "" $JOB_reload
for f in $FAULTS; do
    # shellcheck disable=SC2086
    run_job 0 "fault-${f%%:*}" "$WORK/device-${f%%:*}" "${f%:*}" $JOB_fault
done

# The removable-disk job through USBDisk.dll on the plain stick, by its device path; then
# the stick's bytes as Linux reads them from the disk itself.
t0=$(now)
timeout 200 wine "$TOOL" --progress lines disk --disk '\\.\D:' --image1 ./disk-1.img --image2 ./disk-2.img \
    --image3 ./disk-3.img > disk.out 2>&1
echo "disk $? $(since "$t0")" >> results.txt
dd if=/dev/tolva-d of=disk-readback.img bs=64k count=4 iflag=direct 2>/dev/null

# The native loop: the main job's commands straight through SG_IO, on a device of their own.
start_tolva 0 native "$WORK/device-native"
"$REPLAY" /dev/tolva-e main.gadget.log > native.out 2>&1
stop_tolva 0 "$GADGET_PID"
wait "$SLOW"
for prefix in "$WINEPREFIX" "$SLOW_PREFIX"; do WINEPREFIX=$prefix wineserver -k; done
exit 0
