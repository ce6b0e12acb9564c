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
NODES=$RIG_BUILD/gadget/disk-nodes
IN_VIEW=$RIG_BUILD/gadget/in-view
TOOL=$TOLVA_BUILD/tool/tolvawrite.exe
CONFIG=/sys/kernel/config/usb_gadget
# Under emulation every Wine process costs seconds: the prefix starts without the
# services no job here uses (menu builder, HID and USB bus drivers, network, plug and
# play, event log), and with TZ set a process finds its time zone without a search
# through every zone in the registry. The prefix's display is the null one (usb-tier.sh).
export WINEPREFIX=$RIG_BUILD/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winebus.sys,wineusb.sys,winehid.sys,ndis.sys,nsiproxy.sys,plugplay.exe,svchost.exe=d"
export HOME=/tmp/home TZ=UTC
unset DISPLAY
mkdir -p "$HOME"
cd "$WORK" || exit 1
: > results.txt

# Under emulation every program started costs a tenth of a second or more, so the
# suite keeps its own bookkeeping to the shell's built-ins: times are the guest's uptime
# in hundredths of a second.
now() {
    read -r up _ < /proc/uptime
    NOW=${up%.*}${up#*.}
}
seconds() {  # hundredths of a second as seconds, two decimals
    printf '%d.%02d' "$(($1 / 100))" "$(($1 % 100))"
}
now
SUITE_T0=$NOW
mark() {  # what the tier's timeline shows: the suite's time and the CPUs' idle time
    now
    read -r _ _ _ _ idle _ < /proc/stat
    echo "$1 $(seconds $((NOW - SUITE_T0))) uptime $(seconds "$NOW") idle $idle" >> timeline.txt
}
: > timeline.txt
mark suite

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

# The disks' nodes follow the kernel's events (disk-nodes): nothing polls /sys for them.
# NODE_ID: "major:minor diskseq" of the disk whose node the letter $1 has now, or nothing.
node_id() {
    NODE_ID=
    read -r NODE_ID 2>/dev/null < "$NODE_DIR/$1/disk.id"
}

# wait_disk BUS BEFORE: the letter's node made for a disk other than BEFORE (the node's
# id before its gadget started): a disk's sequence number is never given again.
wait_disk() {
    letter=$(letter_of "$1")
    for _ in $(seq 100); do
        node_id "$letter"
        [ -n "$NODE_ID" ] && [ "$NODE_ID" != "$2" ] && [ -b "$NODE_DIR/$letter/disk" ] && return 0
        sleep 0.2
    done
    return 1
}

start_tolva() {  # bus name folder [fault]: sets GADGET_PID, and waits for the disk
    launch_tolva "$@"
    wait_disk "$1" "$BEFORE" || echo "$2: the Tolva disk did not appear" >> problems.txt
}

launch_tolva() {  # bus name folder [fault]: sets GADGET_PID and BEFORE (see wait_disk)
    mkdir -p "$3"
    node_id "$(letter_of "$1")"
    BEFORE=$NODE_ID
    "$GADGET" --ffs "/dev/ffs-tolva$1" --udc-file "$CONFIG/tolva$1/UDC" --udc "dummy_udc.$1" --tolva "$3/" \
        --log "$2.gadget.log" --trace "$2.trace" ${4:+--fault "$4"} > "$2.gadget.out" 2>&1 &
    GADGET_PID=$!
}

# The gadget's process ends after it has left the bus; a gadget started next on the same
# bus waits for a disk other than this one's (wait_disk).
stop_tolva() {  # pid
    kill -TERM "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# tool NAME "LETTERS" FOLDER ARGS...: one tolvawrite run in FOLDER that sees the drive
# letters named, ended (exit code 124) when it takes longer than JOB_LIMIT seconds; its
# exit code and seconds go to results.txt. Its input is not a terminal: Wine would start
# a console process for it, about 3 s under emulation.
JOB_LIMIT=200
tool() {
    name=$1 view=$2 folder=$3
    shift 3
    now
    t0=$NOW
    (cd "$folder" && "$IN_VIEW" "$NODE_DIR" "$view" timeout "$JOB_LIMIT" wine "$TOOL" "$@" > "$WORK/$name.out" 2>&1 < /dev/null)
    rc=$?
    now
    echo "$name $rc $(seconds $((NOW - t0))) $(seconds $((t0 - SUITE_T0)))" >> results.txt
}

# own_inputs NAME [FILE...]: a folder of NAME's own with copies of the files its job reads
# (boot loader, writer, the small image, and the FILEs named): the DLL reads a file
# without sharing it, so jobs running side by side may not read the same ones.
own_inputs() {
    name=$1
    shift
    mkdir -p "$WORK/in-$name"
    (cd "$WORK" && cp boot.bin writer.bin system2.img "$@" "in-$name/")
    echo "$WORK/in-$name"
}

# run_job BUS NAME DEVICE FAULT "LETTERS" FOLDER ARGS...: a device job in FOLDER against a
# fresh gadget process on BUS, whose device's memory and areas live in the folder DEVICE.
run_job() {
    bus=$1 name=$2 device=$3 fault=$4 view=$5 folder=$6
    shift 6
    start_tolva "$bus" "$name" "$device" "$fault"
    pid=$GADGET_PID
    tool "$name" "$view" "$folder" --usb-property --progress lines "$@"
    stop_tolva "$pid"
}

# A window kept open for the whole suite keeps the prefix's desktop process (explorer)
# alive: otherwise every tolvawrite run starts one anew, about 7 s under emulation.
wineserver -p
wine notepad > /dev/null 2>&1 < /dev/null &

for pair in $BUS_LETTERS; do mkdir -p "$NODE_DIR/${pair#*:}"; done
"$NODES" --dir "$NODE_DIR" --map "$BUS_LETTERS" --log "$WORK/nodes.log" --ready "$WORK/nodes.ready" &
EVENTS=$!
for _ in $(seq 100); do [ -f "$WORK/nodes.ready" ] && break; sleep 0.1; done
make_gadget 1 plain 0x0105 || { echo "no configfs gadget" >> problems.txt; exit 1; }
for pair in $BUS_LETTERS; do
    bus=${pair%%:*}
    [ "$bus" = 1 ] || make_gadget "$bus" "tolva$bus" "0x01$((10 + bus))" ||
        { echo "no configfs gadget" >> problems.txt; exit 1; }
done
"$GADGET" --ffs /dev/ffs-plain --udc-file "$CONFIG/plain/UDC" --udc dummy_udc.1 --plain "$WORK/plain.img" \
    --sectors 16384 --trace plain.trace > plain.gadget.out 2>&1 &
wait_disk 1 "" || echo "the plain disk did not appear" >> problems.txt

# The slow fault first and beside everything else: it waits out the kernel's time-out.
# shellcheck disable=SC2086
(JOB_LIMIT=400 run_job 2 "fault-${SLOW_FAULT%%:*}" "$WORK/device-${SLOW_FAULT%%:*}" "${SLOW_FAULT%:*}" f \
    "$(own_inputs "fault-${SLOW_FAULT%%:*}")" $JOB_fault) &
SLOW=$!
# The compared jobs wait until the prefix is up (its first process is the slow fault's,
# the others started with it), so that their times are not those of its start.
for _ in $(seq 120); do [ -s "fault-${SLOW_FAULT%%:*}.gadget.log" ] && break; sleep 1; done
mark warm

# The main job, compared with the virtual device's, alone: the plain stick on D: is passed
# over. Its time per command is measured against the native loop's, right after it.
# shellcheck disable=SC2086
run_job 0 main "$WORK/device" "" "d e" "$WORK" $JOB_main

# The native loop: the main job's commands straight through SG_IO, on a device of their own.
start_tolva 0 native "$WORK/device-native"
"$REPLAY" "$NODE_DIR/e/disk" main.gadget.log > native.out 2>&1
stop_tolva "$GADGET_PID"
mark native

# Then three streams side by side, each job on devices of its own: the first faults;
# the others and the removable-disk job; the reload of the main job's chip and --all.
# Each fault stream's chips come up together, then its jobs run one after another.
fault_at() {  # INDEX: FAULT is the fault at that place in FAULTS, counted from 1
    n=0
    for FAULT in $FAULTS; do
        n=$((n + 1))
        [ "$n" = "$1" ] && return 0
    done
    return 1
}
# fault_stream INDEX...: the faults at those places in FAULTS, the Nth on bus N + 2.
fault_stream() {
    pids=
    for i in "$@"; do
        fault_at "$i"
        launch_tolva "$((i + 2))" "fault-${FAULT%%:*}" "$WORK/device-${FAULT%%:*}" "${FAULT%:*}"
        pids="$pids $GADGET_PID"
    done
    for i in "$@"; do
        fault_at "$i"
        kind=${FAULT%%:*}
        wait_disk "$((i + 2))" "" || echo "fault-$kind: the Tolva disk did not appear" >> problems.txt
        fault_job "$kind"
        # shellcheck disable=SC2086
        tool "fault-$kind" "$(letter_of "$((i + 2))")" "$(own_inputs "fault-$kind" $FAULT_INPUTS)" \
            --usb-property --progress lines $FAULT_JOB
    done
    for pid in $pids; do stop_tolva "$pid"; done
}
fault_stream 1 2 3 &
first_faults=$!
(
    fault_stream 4 5
    # The removable-disk job through USBDisk.dll on the plain stick, by the name a Windows
    # user gives it, its drive letter (the disks Wine offers, as the tool lists them, are
    # kept in disks.out); --usb-property answers the storage-property query that Wine
    # lacks on a drive mapped to a device, for USBDisk.dll's judgement of the disk too.
    # Then the stick's bytes as Linux reads them from the disk itself.
    (cd "$WORK" && "$IN_VIEW" "$NODE_DIR" d wine "$TOOL" --usb-property disks > disks.out 2>&1 < /dev/null)
    tool disk d "$WORK" --usb-property --progress lines disk --disk D: --image1 ./disk-1.img --image2 ./disk-2.img \
        --image3 ./disk-3.img
    dd if="$NODE_DIR/d/disk" of=disk-readback.img bs=64k count=4 iflag=direct 2>/dev/null
) &
other_faults=$!

# The main job's chip after a power cycle: its boot loader and writer loaded again, and
# what it holds uploaded (compared with the virtual device's too).
# shellcheck disable=SC2086
run_job 0 reload "$WORK/device" "" "d e" "$WORK" $JOB_reload

# --all on two Tolva chips at once, E: and the last bus's letter, the stick passed over.
start_tolva 0 all-e "$WORK/device-all-e"
first=$GADGET_PID
start_tolva "$ALL_BUS" "all-$(letter_of "$ALL_BUS")" "$WORK/device-all-$(letter_of "$ALL_BUS")"
second=$GADGET_PID
# shellcheck disable=SC2086
tool all "d e $(letter_of "$ALL_BUS")" "$(own_inputs all)" --usb-property --progress lines --all $JOB_fault
stop_tolva "$first"
stop_tolva "$second"

mark all
wait "$first_faults" "$other_faults"
mark faults
wait "$SLOW"
mark slow
wineserver -k
kill "$EVENTS" 2>/dev/null
exit 0
