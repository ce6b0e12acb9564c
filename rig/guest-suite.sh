#!/bin/sh
# The tier's guest side, run as root in the guest, chrooted into this machine's root:
# gadgets on the buses of dummy_hcd (rig-env.sh's BUS_LETTERS: Tolva chips, a plain USB
# stick on a lower drive letter, a stick beyond 2 TiB), Wine with a drive letter for each,
# then every job through tolvawrite.exe with the DLL under test, and every job again with
# the native tool (native-jobs.sh). It leaves outputs, job records,
# logs and times in work/; the host's verdict judges them (rig/verdict).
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
. "$WORK/tier.env"  # TOOL: the tolvawrite.exe beside the DLL under test; NATIVE_TOOL: the native one
. "$RIG_DIR/native-jobs.sh"
GADGET=$RIG_BUILD/gadget/tolva-gadget
REPLAY=$RIG_BUILD/gadget/sg-replay
NODES=$RIG_BUILD/gadget/disk-nodes
IN_VIEW=$RIG_BUILD/gadget/in-view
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

start_tolva() {  # bus name folder [gadget options...]: sets GADGET_PID, and waits for the disk
    launch_tolva "$@"
    wait_disk "$1" "$BEFORE" || echo "$2: the Tolva disk did not appear" >> problems.txt
}

launch_tolva() {  # bus name folder [gadget options...]: sets GADGET_PID and BEFORE (see wait_disk)
    bus=$1 name=$2 folder=$3
    shift 3
    mkdir -p "$folder"
    node_id "$(letter_of "$bus")"
    BEFORE=$NODE_ID
    "$GADGET" --ffs "/dev/ffs-tolva$bus" --udc-file "$CONFIG/tolva$bus/UDC" --udc "dummy_udc.$bus" --tolva "$folder/" \
        --log "$name.gadget.log" --trace "$name.trace" "$@" > "$name.gadget.out" 2>&1 &
    GADGET_PID=$!
}

# The gadget's process ends after it has left the bus; a gadget started next on the same
# bus waits for a disk other than this one's (wait_disk).
stop_tolva() {  # pid
    kill -TERM "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# tool NAME "LETTERS" FOLDER ARGS...: one tolvawrite run in FOLDER that sees the drive
# letters named, its records in NAME.json (in TOOL_OUT, WORK unless set), ended (exit
# code 124) when it takes longer than JOB_LIMIT seconds; its exit code and seconds go to
# results.txt. Its input is not a
# terminal: Wine would start a console process for it, about 3 s under emulation.
JOB_LIMIT=200
tool() {
    name=$1 view=$2 folder=$3
    shift 3
    out=${TOOL_OUT:-$WORK}
    rm -f "$out/$name.json"
    now
    t0=$NOW
    (cd "$folder" && "$IN_VIEW" "$NODE_DIR" "$view" timeout "$JOB_LIMIT" wine "$TOOL" --json "$out/$name.json" "$@" \
        > "$out/$name.out" 2>&1 < /dev/null)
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

# plain_write BUS NAME [GADGET OPTIONS...] -- [TOOL OPTIONS...]: the small image's plain
# write on a fresh chip of its own, with its own copies of the files.
plain_write() {
    bus=$1 name=$2
    shift 2
    options=
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options="$options $1"; shift; done
    [ $# -gt 0 ] && shift
    # shellcheck disable=SC2086
    start_tolva "$bus" "$name" "$WORK/device-$name" $options
    pid=$GADGET_PID
    # shellcheck disable=SC2086
    tool "$name" "$(letter_of "$bus")" "$(own_inputs "$name")" --usb-property --progress lines "$@" $JOB_short
    stop_tolva "$pid"
}


for pair in $BUS_LETTERS $NATIVE_NAMES; do mkdir -p "$NODE_DIR/${pair#*:}"; done
"$NODES" --dir "$NODE_DIR" --map "$BUS_LETTERS $NATIVE_NAMES" --log "$WORK/nodes.log" --ready "$WORK/nodes.ready" &
EVENTS=$!
for _ in $(seq 100); do [ -f "$WORK/nodes.ready" ] && break; sleep 0.1; done
make_gadget 1 plain 0x0105 || { echo "no configfs gadget" >> problems.txt; exit 1; }
make_gadget "$BIG_BUS" plainbig 0x0106 || { echo "no configfs gadget" >> problems.txt; exit 1; }
for pair in $BUS_LETTERS $NATIVE_NAMES; do
    bus=${pair%%:*}
    case "$bus" in 1|"$BIG_BUS") continue ;; esac
    make_gadget "$bus" "tolva$bus" "0x01$((10 + bus))" || { echo "no configfs gadget" >> problems.txt; exit 1; }
done
"$GADGET" --ffs /dev/ffs-plain --udc-file "$CONFIG/plain/UDC" --udc dummy_udc.1 --plain "$WORK/plain.img" \
    --sectors 16384 --trace plain.trace > plain.gadget.out 2>&1 &
# The stick beyond 2 TiB: its store is a sparse file of that size.
"$GADGET" --ffs /dev/ffs-plainbig --udc-file "$CONFIG/plainbig/UDC" --udc "dummy_udc.$BIG_BUS" --plain "$WORK/big.img" \
    --sectors "$BIG_SECTORS" --trace big.trace > big.gadget.out 2>&1 &
big_stick=$!
wait_disk 1 "" || echo "the plain disk did not appear" >> problems.txt
wait_disk "$BIG_BUS" "" || echo "the disk beyond 2 TiB did not appear" >> problems.txt

# The native tool's main job against the bare loop first, alone on the guest: no Wine
# process has started yet, and no fault makes the kernel resend its commands. It sends
# the virtual device's log of the main job, which the host makes meanwhile.
for _ in $(seq 300); do [ -f virtual/main.done ] && break; sleep 0.2; done
mkdir -p /tmp/turns
native_compared
mark native-tool

# A window kept open for the whole suite keeps the prefix's desktop process (explorer)
# alive: otherwise every tolvawrite run starts one anew, about 7 s under emulation.
wineserver -p
wine notepad > /dev/null 2>&1 < /dev/null &

# fault_stream STREAM [KIND]: the faults of that stream (faults.txt), or its one fault
# KIND, each on its own bus; the chips come up together, then their jobs run one after
# another.
fault_stream() {
    rows=$(fault_rows | awk -v s="$1" -v k="${2:-}" '$4 == s && (k == "" || $1 == k)')
    pids=
    while read -r kind at job _ bus; do
        [ -n "$kind" ] || continue
        launch_tolva "$bus" "fault-$kind" "$WORK/device-$kind" --fault "$(gadget_fault "$kind" "$at")"
        pids="$pids $GADGET_PID"
    done <<EOF
$rows
EOF
    while read -r kind at job _ bus; do
        [ -n "$kind" ] || continue
        wait_disk "$bus" "" || echo "fault-$kind: the Tolva disk did not appear" >> problems.txt
        fault_job_line "$job"
        # shellcheck disable=SC2086
        tool "fault-$kind" "$(letter_of "$bus")" "$(own_inputs "fault-$kind" $FAULT_INPUTS)" \
            --usb-property --progress lines $FAULT_JOB
    done <<EOF
$rows
EOF
    for pid in $pids; do stop_tolva "$pid"; done
}

# The slow faults first and beside everything else, each on its own: they wait out the
# DLL's time-out.
SLOW=
for kind in $(fault_rows | awk '$4 == "slow" { print $1 }'); do
    (JOB_LIMIT=400 fault_stream slow "$kind") &
    SLOW="$SLOW $!"
    (JOB_LIMIT=400 native_fault_stream slow "$kind") &
    SLOW="$SLOW $!"
done
# The compared jobs wait until the prefix is up (its first processes are the slow
# faults', the others started with it), so that their times are not those of its start.
for _ in $(seq 120); do [ -s fault-silent.gadget.log ] && break; sleep 1; done
mark warm

# The main job, compared with the virtual device's, alone but for the native loop: the
# two take turns of TURN commands through two pipes (the main job's gadget waits for
# the loop at the end of each of its turns), so that both are timed in the same stretch
# of time and a change of load falls on both. The loop sends the virtual device's log
# of the same job to a chip of its own.
TURN=30
mkdir -p /tmp/turns
rm -f /tmp/turns/give /tmp/turns/take
mkfifo /tmp/turns/give /tmp/turns/take
start_tolva "$NATIVE_BUS" native "$WORK/device-native"
native=$GADGET_PID
start_tolva 0 main "$WORK/device" --turns /tmp/turns/give:/tmp/turns/take:$TURN
main=$GADGET_PID
for _ in $(seq 300); do [ -f virtual/main.done ] && break; sleep 0.2; done
"$REPLAY" "$NODE_DIR/$(letter_of "$NATIVE_BUS")/disk" virtual/main.log --turns /tmp/turns/give /tmp/turns/take "$TURN" \
    > native.out 2>&1 &
replay=$!
# Its files, output and records on the guest's tmpfs, as the native tool's are: a read
# through the emulator's 9p share costs about a millisecond.
mkdir -p /tmp/in-main
(cd "$WORK" && cp boot.bin writer.bin mbr.img system2.img /tmp/in-main/)
TOOL_OUT=/tmp
# shellcheck disable=SC2086
tool main "d e" /tmp/in-main --usb-property --progress lines $JOB_main
TOOL_OUT=
cp /tmp/main.out /tmp/main.json /tmp/in-main/up-main-1.img /tmp/in-main/up-main-2.img "$WORK/"
stop_tolva "$main"
wait "$replay"
stop_tolva "$native"
mark native

# Then streams side by side, each job on devices of its own: two of faults (the second
# ends with the removable-disk jobs); the reload of the main job's chip, --all, --drive
# and the modal run; the chip that comes back too late.
(
    fault_stream 1
    native_fault_stream 1
) &
first_faults=$!
(
    fault_stream 2
    # The removable-disk job through USBDisk.dll on the plain stick, by the name a Windows
    # user gives it, its drive letter (the disks Wine offers, as the tool lists them, are
    # kept in disks.out); --usb-property answers the storage-property query that Wine
    # lacks on a drive mapped to a device, for USBDisk.dll's judgement of the disk too.
    # Then the stick's bytes as Linux reads them from the disk itself. The same on the
    # stick beyond 2 TiB, whose sectors do not fit the DLL's 32-bit sizes.
    (cd "$WORK" && "$IN_VIEW" "$NODE_DIR" d wine "$TOOL" --usb-property disks > disks.out 2>&1 < /dev/null)
    tool disk d "$WORK" --usb-property --progress lines disk --disk D: --image1 ./disk-1.img --image2 ./disk-2.img \
        --image3 ./disk-3.img
    dd if="$NODE_DIR/d/disk" of=disk-readback.img bs=64k count=4 iflag=direct 2>/dev/null
    big=$(letter_of "$BIG_BUS")
    tool disk-big "$big" "$WORK" --usb-property --progress lines disk --disk "$(echo "$big" | tr a-z A-Z):" \
        --image1 ./disk-1.img --image2 ./disk-2.img --image3 ./disk-3.img
    dd if="$NODE_DIR/$big/disk" of=disk-big-readback.img bs=64k count=4 iflag=direct 2>/dev/null
    # The native tool on the same chips and sticks.
    native_fault_stream 2
    native_disk native-disk 1
    native_disk native-disk-big "$BIG_BUS"
) &
other_faults=$!
# The device back on the bus after CMD_RUN later than the DLL's search waits (20 tries a
# second apart): the documented failure of the writer's step.
plain_write "$LATE_BUS" late --away-ms 45000 -- &
late=$!
# The native tool's own streams beside them.
native_late &
native_late=$!
native_streams &
native_streams=$!

# The main job's chip after a power cycle: its boot loader and writer loaded again, and
# what it holds uploaded (compared with the virtual device's too).
start_tolva 0 reload "$WORK/device"
pid=$GADGET_PID
# shellcheck disable=SC2086
tool reload "d e" "$WORK" --usb-property --progress lines $JOB_reload
stop_tolva "$pid"

# --all on two Tolva chips at once, E: and ALL_BUS's letter, the stick passed over.
start_tolva 0 all-e "$WORK/device-all-e"
first=$GADGET_PID
start_tolva "$ALL_BUS" all-2 "$WORK/device-all-2"
second=$GADGET_PID
# shellcheck disable=SC2086
tool all "d e $(letter_of "$ALL_BUS")" "$(own_inputs all)" --usb-property --progress lines --all $JOB_short
stop_tolva "$first"
stop_tolva "$second"

# --drive with two chips present: only the chosen one (the higher letter, which the
# DLL's own search would not find first) may receive a command.
start_tolva "$DRIVE_BUS" drive-other "$WORK/device-drive-other"
other=$GADGET_PID
start_tolva "$((DRIVE_BUS + 1))" drive-chosen "$WORK/device-drive-chosen"
chosen=$GADGET_PID
chosen_letter=$(letter_of "$((DRIVE_BUS + 1))")
# shellcheck disable=SC2086
tool drive "d $(letter_of "$DRIVE_BUS") $chosen_letter" "$(own_inputs drive)" --usb-property --progress lines \
    --drive "$(echo "$chosen_letter" | tr a-z A-Z):" $JOB_short
stop_tolva "$other"
stop_tolva "$chosen"

# The DLL's own progress dialog (--modal), under Wine's null display.
plain_write "$MODAL_BUS" modal -- --modal

mark compared
wait "$first_faults" "$other_faults" "$late" "$native_late" "$native_streams"
mark faults
# shellcheck disable=SC2086
wait $SLOW
mark slow
# The native --all looks at every USB disk: the only chips left are its own, and of the
# sticks only the plain one, to be passed over.
stop_tolva "$big_stick"
native_all
mark native-all
wineserver -k
kill "$EVENTS" 2>/dev/null
exit 0
