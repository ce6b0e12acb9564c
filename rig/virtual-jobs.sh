#!/bin/sh
# virtual-jobs.sh TOOL WORK: the tier's device jobs on the virtual device (tolvawrite
# --virtual), for the command logs and records the guest's must equal. The compared jobs
# run on one device in WORK/virtual/device (the main job's log is marked done at once:
# the guest's native loop sends it); each fault's job runs on a station whose one device
# fails the fault's command, counted as the virtual station counts (from the job's own
# first command). Run with Wine's environment, under a display.
set -u
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
. "$RIG_DIR/rig-env.sh"
. "$RIG_DIR/jobs.sh"
. "$RIG_DIR/faults.sh"
TOOL=$1
cd "$2/virtual" || exit 1
for f in ../boot.bin ../writer.bin ../mbr.img ../system2.img ../long.img; do cp "$f" .; done

# run NAME DEVICE ARGS...: NAME.log, NAME.json and NAME.out.
run() {
    name=$1 device=$2
    shift 2
    wine "$TOOL" --virtual "$device" --command-log "$name.log" --json "$name.json" --progress lines "$@" \
        > "$name.out" 2>&1
}
# shellcheck disable=SC2086
run main device $JOB_main
touch main.done
# shellcheck disable=SC2086
run reload device $JOB_reload
# shellcheck disable=SC2086
run short short-device $JOB_short
fault_rows | while read -r kind at job _ _; do
    mkdir -p "station-$kind"
    echo "E fail-command $((at - LOOK_COMMANDS))" > "station-$kind/devices.txt"
    fault_job_line "$job"
    # shellcheck disable=SC2086
    run "fault-$kind" "station-$kind" $FAULT_JOB
done
true
