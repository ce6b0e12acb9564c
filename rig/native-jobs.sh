# Sourced by guest-suite.sh: the tier's jobs again with the native tool, beside the Wine
# path, on chips of their own (rig-env.sh's native buses) or on the Wine path's once its
# jobs there are done. No Wine,
# no mount namespace and no storage-property stand-in: the tool finds its device through
# sysfs and sends its commands through SG_IO on the chip's /dev/sg node, and is held to
# its chip by --drive and the chip's USB port path. The verdict compares each job's
# command log, outcome and reason with the Wine path's.

# port_of BUS: the USB port path of the chip on dummy_hcd's bus BUS (its root hub's one
# port).
port_of() {
    for hub in /sys/devices/platform/dummy_hcd."$1"/usb*; do
        echo "${hub##*/usb}-1"
    done
}

# generic_of BUS: the /dev/sg node of the chip on bus BUS now.
generic_of() {
    for sg in /sys/devices/platform/dummy_hcd."$1"/usb*/*/*/host*/target*/*/scsi_generic/sg*; do
        [ -e "$sg" ] && echo "/dev/${sg##*/}"
    done
}

# native NAME FOLDER ARGS...: one run of the native tool in FOLDER, its records in
# NAME.json, its output in NAME.out (in NATIVE_OUT, WORK unless set), its exit code and
# seconds in results.txt.
native() {
    name=$1 folder=$2
    shift 2
    out=${NATIVE_OUT:-$WORK}
    rm -f "$out/$name.json"
    now
    t0=$NOW
    (cd "$folder" && timeout "$JOB_LIMIT" "$NATIVE_TOOL" --json "$out/$name.json" "$@" > "$out/$name.out" 2>&1 \
        < /dev/null)
    rc=$?
    now
    echo "$name $rc $(seconds $((NOW - t0))) $(seconds $((t0 - SUITE_T0)))" >> results.txt
}

# native_inputs NAME [FILE...]: a folder for NAME's outputs, with the files its job reads
# (the library reads them shared: copies only keep each job's outputs apart).
native_inputs() {
    name=$1
    shift
    mkdir -p "$WORK/in-$name"
    (cd "$WORK" && cp boot.bin writer.bin mbr.img system2.img "$@" "in-$name/")
    echo "$WORK/in-$name"
}

# native_write BUS NAME [GADGET OPTIONS...] -- [TOOL OPTIONS...]: the small image's
# plain write on a fresh chip of its own, the tool held to its port.
native_write() {
    bus=$1 name=$2
    shift 2
    options=
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options="$options $1"; shift; done
    [ $# -gt 0 ] && shift
    # shellcheck disable=SC2086
    start_tolva "$bus" "$name" "$WORK/device-$name" $options
    pid=$GADGET_PID
    # shellcheck disable=SC2086
    native "$name" "$(native_inputs "$name")" --progress lines --drive "$(port_of "$bus")" "$@" $JOB_short
    stop_tolva "$pid"
}

# native_fault_stream STREAM [KIND]: the faults of that stream, or its one fault KIND, jobs
# one after another: a slow fault on a native bus of its own (NATIVE_SLOW_BUS on), the
# others on their row's bus, after the Wine path's stream there has ended.
native_fault_stream() {
    rows=$(fault_rows | awk -v slow="$NATIVE_SLOW_BUS" -v s="$1" -v k="${2:-}" \
        '$4 == "slow" { $5 = slow + n++ } $4 == s && (k == "" || $1 == k)')
    pids=
    while read -r kind at job _ bus; do
        [ -n "$kind" ] || continue
        launch_tolva "$bus" "native-fault-$kind" "$WORK/device-native-$kind" --fault "$(gadget_fault "$kind" "$at")"
        pids="$pids $GADGET_PID"
        echo "$BEFORE" > "$WORK/native-fault-$kind.before"
    done <<ROWS
$rows
ROWS
    while read -r kind at job _ bus; do
        [ -n "$kind" ] || continue
        wait_disk "$bus" "$(cat "$WORK/native-fault-$kind.before")" ||
            echo "native-fault-$kind: the Tolva disk did not appear" >> problems.txt
        fault_job_line "$job"
        # shellcheck disable=SC2086
        native "native-fault-$kind" "$(native_inputs "native-fault-$kind" $FAULT_INPUTS)" --progress lines \
            --drive "$(port_of "$bus")" $FAULT_JOB
    done <<ROWS
$rows
ROWS
    for pid in $pids; do stop_tolva "$pid"; done
}

# The main job with the native tool against the bare SG_IO loop, in turns as the Wine
# path's on the loop's chip of its own, then the reload of the same chip. The turns are
# a third as long: the job is shorter without Wine, and the median of the turns' ratios
# steadies with more pairs (with 46 pairs of 15 commands their quartiles spanned 0.84 to
# 1.09 in one run). The job's files, output and records are on the guest's own tmpfs, as
# the loop's commands are in its memory: a read through the emulator's 9p share costs
# about a millisecond, and the tool reads its images as it sends them. They are copied
# to WORK afterwards.
NATIVE_TURN=10
native_compared() {
    rm -f /tmp/turns/native-give /tmp/turns/native-take
    mkfifo /tmp/turns/native-give /tmp/turns/native-take
    start_tolva "$NATIVE_BUS" native-loop "$WORK/device-native-loop"
    loop=$GADGET_PID
    start_tolva "$NATIVE_TOOL_BUS" native-main "$WORK/device-native-main" \
        --turns /tmp/turns/native-give:/tmp/turns/native-take:$NATIVE_TURN
    chip=$GADGET_PID
    # The loop sends through the disk's sg node, as the native tool does.
    "$REPLAY" "$NODE_DIR/$(letter_of "$NATIVE_BUS")/disk" virtual/main.log \
        --turns /tmp/turns/native-give /tmp/turns/native-take "$NATIVE_TURN" --generic > native-loop.out 2>&1 &
    replay=$!
    # Not "folder": start_tolva sets that.
    inputs=/tmp/in-native-main
    mkdir -p "$inputs"
    (cd "$WORK" && cp boot.bin writer.bin mbr.img system2.img "$inputs/")
    NATIVE_OUT=/tmp
    # shellcheck disable=SC2086
    native native-main "$inputs" --progress lines --drive "$(port_of "$NATIVE_TOOL_BUS")" $JOB_main
    stop_tolva "$chip"
    wait "$replay"
    stop_tolva "$loop"
    start_tolva "$NATIVE_TOOL_BUS" native-reload "$WORK/device-native-main"
    chip=$GADGET_PID
    # shellcheck disable=SC2086
    native native-reload "$inputs" --progress lines --drive "$(port_of "$NATIVE_TOOL_BUS")" $JOB_reload
    NATIVE_OUT=
    stop_tolva "$chip"
    cp /tmp/native-main.out /tmp/native-main.json /tmp/native-reload.out /tmp/native-reload.json "$WORK/"
    cp -r "$inputs" "$WORK/"
}

# --drive with two chips present, the chosen one named by its /dev/sg node: only it may
# receive a command. Then the modal call (the library's waiting call).
native_streams() {
    start_tolva "$NATIVE_DRIVE_BUS" native-drive-other "$WORK/device-native-drive-other"
    other=$GADGET_PID
    start_tolva "$((NATIVE_DRIVE_BUS + 1))" native-drive-chosen "$WORK/device-native-drive-chosen"
    chosen=$GADGET_PID
    # shellcheck disable=SC2086
    native native-drive "$(native_inputs native-drive)" --progress lines \
        --drive "$(generic_of "$((NATIVE_DRIVE_BUS + 1))")" $JOB_short
    stop_tolva "$other"
    stop_tolva "$chosen"
    native_write "$NATIVE_MODAL_BUS" native-modal -- --modal
}

native_late() { native_write "$NATIVE_LATE_BUS" native-late --away-ms 45000 --; }

# native_disk NAME BUS: the disk job on the stick of BUS by its disk node, after the Wine
# path's job there: the stick is wiped first, so that what is read back afterwards is the
# native tool's writing.
native_disk() {
    name=$1 bus=$2
    node_id "$(letter_of "$bus")"
    disk=/dev/$(basename "$(readlink -f "/sys/dev/block/${NODE_ID%% *}")")
    dd if=/dev/zero of="$NODE_DIR/$(letter_of "$bus")/disk" bs=64k count=4 oflag=direct 2>/dev/null
    native "$name" "$WORK" --progress lines disk --disk "$disk" --image1 ./disk-1.img --image2 ./disk-2.img \
        --image3 ./disk-3.img
    dd if="$NODE_DIR/$(letter_of "$bus")/disk" of="$name-readback.img" bs=64k count=4 iflag=direct 2>/dev/null
}

# Bad input on the real stack: the plain stick named by its disk node (a USB disk that is
# no Tolva device), and a port with nothing on it. Each is refused with exit code 2; the
# stick's bytes are read before and after, for the verdict to compare.
native_refusals() {
    node_id "$(letter_of 1)"
    stick=/dev/$(basename "$(readlink -f "/sys/dev/block/${NODE_ID%% *}")")
    dd if="$NODE_DIR/$(letter_of 1)/disk" of=native-refusal-before.img bs=64k count=4 iflag=direct 2>/dev/null
    # shellcheck disable=SC2086
    native native-not-tolva "$(native_inputs native-not-tolva)" --drive "$stick" $JOB_short
    # shellcheck disable=SC2086
    native native-no-device "$(native_inputs native-no-device)" --drive 99-9 $JOB_short
    dd if="$NODE_DIR/$(letter_of 1)/disk" of=native-refusal-after.img bs=64k count=4 iflag=direct 2>/dev/null
}

# A user that may not open the chip's sg node (the guest's nodes are root's alone): the
# run is refused with the node's name, and the list says why the chip is not in it.
native_permission() {
    start_tolva "$NATIVE_ALL_BUS" native-permission "$WORK/device-native-permission"
    chip=$GADGET_PID
    inputs=$(native_inputs native-permission)
    chmod -R a+rX "$inputs"
    now
    t0=$NOW
    # shellcheck disable=SC2086
    (cd "$inputs" && setpriv --reuid=65534 --regid=65534 --clear-groups timeout "$JOB_LIMIT" "$NATIVE_TOOL" \
        --drive "$(port_of "$NATIVE_ALL_BUS")" $JOB_short > "$WORK/native-permission.out" 2>&1 < /dev/null)
    rc=$?
    now
    echo "native-permission $rc $(seconds $((NOW - t0))) $(seconds $((t0 - SUITE_T0)))" >> results.txt
    setpriv --reuid=65534 --regid=65534 --clear-groups "$NATIVE_TOOL" devices > "$WORK/native-permission-devices.out" \
        2>&1 < /dev/null
    stop_tolva "$chip"
}

# --all on two chips, once every other chip is off the bus (the look of --all goes to
# every USB disk present): the plain stick stays, to be passed over. Then the devices
# list, on a chip of its own.
native_all() {
    native_refusals
    native_permission
    start_tolva "$ALL_BUS" native-all-1 "$WORK/device-native-all-1"
    first=$GADGET_PID
    start_tolva "$NATIVE_ALL_BUS" native-all-2 "$WORK/device-native-all-2"
    second=$GADGET_PID
    # shellcheck disable=SC2086
    native native-all "$(native_inputs native-all)" --progress lines --all $JOB_short
    stop_tolva "$first"
    stop_tolva "$second"
    start_tolva "$NATIVE_ALL_BUS" native-devices "$WORK/device-native-devices"
    first=$GADGET_PID
    "$NATIVE_TOOL" devices > native-devices.out 2>&1 < /dev/null
    echo "native-devices $? 0 0" >> results.txt
    stop_tolva "$first"
}
