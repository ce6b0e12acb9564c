# Sourced on both sides: the fault table (faults.txt) as the shell uses it.
FAULT_TABLE=$RIG_DIR/faults.txt
# The tool's look at the drives: the vendor commands a fault's chip receives before the
# job's own. The virtual station answers the look with a device of its own, so its
# driven device counts its commands from the job's first.
LOOK_COMMANDS=2
# fault_rows: "KIND AT JOB STREAM BUS" for each row of the table, BUS the row's own
# (FAULT_BUS for the first row, then one each).
fault_rows() {
    bus=$FAULT_BUS
    while read -r kind at job stream log _; do
        case "$kind" in ''|'#'*) continue ;; esac
        echo "$kind $at $job $stream $bus"
        bus=$((bus + 1))
    done < "$FAULT_TABLE"
}
# gadget_fault KIND AT: the gadget's --fault for a row.
gadget_fault() {
    case "$1" in
        refuse-area) echo refuse-area ;;
        *) echo "$1:$2" ;;
    esac
}
# fault_job_line JOB: the tool's command line of a fault's job; FAULT_INPUTS the files
# it reads beyond the boot loader, the writer and the small image.
fault_job_line() {
    case "$1" in
        long) FAULT_JOB=$JOB_long FAULT_INPUTS=long.img ;;
        *) FAULT_JOB=$JOB_short FAULT_INPUTS= ;;
    esac
}
