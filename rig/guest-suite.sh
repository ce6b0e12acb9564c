#!/bin/sh
# The tier's guest side, run as root in the guest, chrooted into this machine's root:
# gadgets on the buses of dummy_hcd (rig-env.sh's BUS_LETTERS: the Tolva chip, a plain
# USB stick on a lower drive letter, a chip of its own for each fault and for the second
# device of --all), Wine with a drive letter for each, then every job through
# tolvawrite.exe with the shipped DLL. It leaves outputs, logs and times in work/; the
# host judges them (usb-tier.sh).
#
# All jobs share one Wine prefix, so that its services start once. Each job runs in a
# mount namespace of its own that shows only its letters' device nodes: a job looks at
# every drive, and its look must not touch the devices of jobs running beside it.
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
# Under emulation every Wine process costs seconds: the prefix starts without its menu
# builder and its HID and USB bus drivers (no job here uses them), and with TZ set a
# process finds its time zone without a search through every zone in the registry.
export WINEPREFIX=$RIG_BUILD/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winebus.sys,wineusb.sys,winehid.sys=d"
export HOME=/tmp/home DISPLAY=:7 TZ=UTC
mkdir -p "$HOME"
cd "$WORK" || exit 1
: > results.txt

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

# The gadget on bus $1 (named $2, product $3): one FunctionFS function under configfs,
# mounted for its program.
make_gadget() {
    g=$CONFIG/$2
    mkdir -p "$g" && cd "$g" || return 1
    echo 0x1d6b > idVendor
    echo "$3" > idProduct
    mkdir -p strings/0x409 configs/c.1 "functions/ffs.$2"
    echo "Tolva" > strings/0x409/manufacturer
    echo "$2" > strings/0x409/product
    echo "000$1" > strings/0x409/serialnumber
    ln -s "functions/ffs.$2" configs/c.1/ 2>/dev/null
    cd "$WORK" || return 1
    mkdir -p "/dev/ffs-$2"
    mount -t functionfs "$2" "/dev/ffs-$2"
}

# The disks' nodes follow the kernel's events (node-event.sh): nothing polls /sys for
# them meanwhile, since under emulation every process started costs the jobs' time.
# "major:minor diskseq" of the disk that the gadget on bus $1 gives the kernel, or nothing.
disk_id() {
    for b in /sys/block/sd*; do
        [ -e "$b/dev" ] || continue
        case "$(readlink -f "$b")" in *"/dummy_hcd.$1/"*) echo "$(cat "$b/dev") $(cat "$b/diskseq")"; return ;; esac
    done
}

wait_disk() {  # bus: its disk is present, and its letter's node made for that very disk
    node=$NODE_DIR/$(letter_of "$1")/disk
    for _ in $(seq 200); do
        id=$(disk_id "$1")
        known=
        read -r known 2>/dev/null < "$node.id"
        [ -n "$id" ] && [ "$id" = "$known" ] && [ -b "$node" ] && return 0
        sleep 0.1
    done
    return 1
}

wait_gone() {  # bus
    for _ in $(seq 100); do
        [ -z "$(disk_id "$1")" ] && return 0
        sleep 0.1
    done
}

# in_view "LETTERS" COMMAND...: COMMAND in a mount namespace where only the drive letters
# named have a device node; every other letter's node folder is an empty one there.
in_view() {
    unshare -m sh -c '
        for letter in $ALL_LETTERS; do
            case " $0 " in *" $letter "*) ;; *) mount -t tmpfs -o size=4k none "$NODE_DIR/$letter" ;; esac
        done
        exec "$@"' "$@"
}

start_tolva() {  # bus name folder [fault]: sets GADGET_PID
    mkdir -p "$3"
    "$GADGET" --ffs "/dev/ffs-tolva$1" --udc-file "$CONFIG/tolva$1/UDC" --udc "dummy_udc.$1" --tolva "$3/" \
        --log "$2.gadget.log" --trace "$2.trace" ${4:+--fault "$4"} > "$2.gadget.out" 2>&1 &
    GADGET_PID=$!
    wait_disk "$1" || echo "$2: the Tolva disk did not appear" >> problems.txt
}

stop_tolva() {  # bus pid
    kill -TERM "$2" 2>/dev/null
    wait "$2" 2>/dev/null
    wait_gone "$1"
}

# tool NAME "LETTERS" FOLDER ARGS...: one tolvawrite run in FOLDER that sees the drive
# letters named, ended (exit code 124) when it takes longer than JOB_LIMIT seconds; its
# exit code and seconds go to results.txt. Its input is not a terminal: Wine would start
# a console process for it, about 3 s under emulation.
JOB_LIMIT=200
tool() {
    name=$1 view=$2 folder=$3
    shift 3
    t0=$(now)
    (cd "$folder" && in_view "$view" timeout "$JOB_LIMIT" wine "$TOOL" "$@" > "$WORK/$name.out" 2>&1 < /dev/null)
    echo "$name $? $(since "$t0")" >> results.txt
}

# A folder of NAME's own with copies of the files it reads: the DLL reads a file without
# sharing it, so jobs running side by side may not read the same ones.
own_inputs() {
    mkdir -p "$WORK/in-$1"
    for f in boot.bin writer.bin system2.img; do cp "$WORK/$f" "$WORK/in-$1/"; done
    echo "$WORK/in-$1"
}

# run_job BUS NAME DEVICE FAULT "LETTERS" FOLDER ARGS...: a device job in FOLDER against a
# fresh gadget process on BUS, whose device's memory and areas live in the folder DEVICE.
run_job() {
    bus=$1 name=$2 device=$3 fault=$4 view=$5 folder=$6
    shift 6
    start_tolva "$bus" "$name" "$device" "$fault"
    pid=$GADGET_PID
    tool "$name" "$view" "$folder" --usb-property --progress lines "$@"
    stop_tolva "$bus" "$pid"
}

Xvfb :7 -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do [ -S /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
# A window kept open for the whole suite keeps the prefix's desktop process (explorer)
# alive: otherwise every tolvawrite run starts one anew, about 4 s under emulation.
wineserver -p
wine notepad > /dev/null 2>&1 < /dev/null &
wine cmd /c exit > /dev/null 2>&1 < /dev/null &
WARMUP=$!

export NODE_MAP="$BUS_LETTERS" NODE_DIR NODE_LOG=$WORK/nodes.log ALL_LETTERS=
for pair in $BUS_LETTERS; do
    mkdir -p "$NODE_DIR/${pair#*:}"
    ALL_LETTERS="$ALL_LETTERS ${pair#*:}"
done
busybox uevent /bin/sh "$RIG_DIR/node-event.sh" &
EVENTS=$!
make_gadget 1 plain 0x0105 || { echo "no configfs gadget" >> problems.txt; exit 1; }
for pair in $BUS_LETTERS; do
    bus=${pair%%:*}
    [ "$bus" = 1 ] || make_gadget "$bus" "tolva$bus" "0x01$((10 + bus))" ||
        { echo "no configfs gadget" >> problems.txt; exit 1; }
done
"$GADGET" --ffs /dev/ffs-plain --udc-file "$CONFIG/plain/UDC" --udc dummy_udc.1 --plain "$WORK/plain.img" \
    --sectors 16384 --trace plain.trace > plain.gadget.out 2>&1 &
wait_disk 1 || echo "the plain disk did not appear" >> problems.txt

# The slow fault first and beside everything else: it waits out the kernel's time-out.
# shellcheck disable=SC2086
(JOB_LIMIT=400 run_job 2 "fault-${SLOW_FAULT%%:*}" "$WORK/device-${SLOW_FAULT%%:*}" "${SLOW_FAULT%:*}" f \
    "$(own_inputs "fault-${SLOW_FAULT%%:*}")" $JOB_fault) &
SLOW=$!
wait "$WARMUP"

# The jobs compared with the virtual device's, one at a time: the plain stick on D: is
# passed over.
# shellcheck disable=SC2086
run_job 0 main "$WORK/device" "" "d e" "$WORK" $JOB_main
# shellcheck disable=SC2086
run_job 0 reload "$WORK/device" "" "d e" "$WORK" $JOB_reload

# The native loop: the main job's commands straight through SG_IO, on a device of their own.
start_tolva 0 native "$WORK/device-native"
"$REPLAY" "$NODE_DIR/e/disk" main.gadget.log > native.out 2>&1
stop_tolva 0 "$GADGET_PID"

# Then two streams side by side, each job on devices of its own: the faults; --all and
# the removable-disk job.
(
    bus=3
    for f in $FAULTS; do
        # shellcheck disable=SC2086
        run_job "$bus" "fault-${f%%:*}" "$WORK/device-${f%%:*}" "${f%:*}" "$(letter_of "$bus")" \
            "$(own_inputs "fault-${f%%:*}")" $JOB_fault
        bus=$((bus + 1))
    done
) &
wave=$!

# --all on two Tolva chips at once, E: and the last bus's letter, the stick passed over.
start_tolva 0 all-e "$WORK/device-all-e"
first=$GADGET_PID
start_tolva "$ALL_BUS" "all-$(letter_of "$ALL_BUS")" "$WORK/device-all-$(letter_of "$ALL_BUS")"
second=$GADGET_PID
# shellcheck disable=SC2086
tool all "d e $(letter_of "$ALL_BUS")" "$(own_inputs all)" --usb-property --progress lines --all $JOB_fault
stop_tolva 0 "$first"
stop_tolva "$ALL_BUS" "$second"

# The removable-disk job through USBDisk.dll on the plain stick, by its device path; then
# the stick's bytes as Linux reads them from the disk itself.
tool disk d "$WORK" --progress lines disk --disk '\\.\D:' --image1 ./disk-1.img --image2 ./disk-2.img \
    --image3 ./disk-3.img
dd if="$NODE_DIR/d/disk" of=disk-readback.img bs=64k count=4 iflag=direct 2>/dev/null

wait "$wave" "$SLOW"
wineserver -k
kill "$EVENTS" 2>/dev/null
exit 0
