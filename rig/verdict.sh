#!/bin/sh
# verdict.sh WORK GUEST_RC STARTED: judges what the guest left in WORK against the
# virtual device's runs, prints the table of jobs and figures, and exits 1 on any fault.
set -u
WORK=$1
guest_rc=$2
started=$3
RIG_DIR=$(cd "$(dirname "$0")" && pwd)
. "$RIG_DIR/rig-env.sh"
. "$RIG_DIR/faults.sh"
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rc_of() { awk -v n="$1" '$1 == n { print $2 }' results.txt 2>/dev/null; }
secs_of() { awk -v n="$1" '$1 == n { print $3 }' results.txt 2>/dev/null; }
# Vendor commands, and the bytes of their data phases, in a command log.
commands_of() { [ -f "$1" ] && wc -l < "$1" || echo 0; }
bytes_of() { [ -f "$1" ] && awk '{ n += length($4) / 2 } END { print n + 0 }' "$1" || echo 0; }
# Microseconds per vendor command at the gadget: the mean gap between one command's
# arrival and the next, leaving out the gaps where the host waits on purpose (the
# DLL's pauses, the device away on the bus), which are longer than 50 ms.
per_command() {
    [ -f "$1" ] || { echo "-"; return; }
    awk '$2 == "cbw" && $3 == "06" { if (last) { d = $1 - last; if (d < 0.05) { s += d; n++ } } last = $1 }
         END { if (n) printf "%.0f", s * 1e6 / n; else print "-" }' "$1"
}
failure_text() { grep -m1 'failed:' "$1" 2>/dev/null | sed 's/^ *//'; }

[ -s problems.txt ] && fail "guest: $(cat problems.txt)"
[ "$guest_rc" = 0 ] || fail "the guest suite ended with $guest_rc (see suite.out, console.log)"

printf '%-14s %-9s %8s %10s %10s %10s %7s\n' job outcome commands bytes "us/cmd" "native" ratio
native=$(per_command native.trace)
for job in main reload; do
    rc=$(rc_of "$job")
    outcome=$([ "$rc" = 0 ] && echo ok || echo "failed($rc)")
    [ "$rc" = 0 ] || fail "$job: exit code $rc (see $job.out)"
    grep -q 'succeeded' "virtual/$job.out" 2>/dev/null || fail "$job: the virtual run failed (see virtual/$job.out)"
    if ! cmp -s "$job.gadget.log" "virtual/$job.log"; then
        fail "$job: the gadget's command log differs from the virtual device's ($job.gadget.log, virtual/$job.log)"
        outcome=differs
    fi
    real=$(per_command "$job.trace")
    ratio=$([ "$job" = main ] && awk -v a="$real" -v b="$native" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }' || echo "")
    printf '%-14s %-9s %8s %10s %10s %10s %7s\n' "$job" "$outcome" "$(commands_of "$job.gadget.log")" \
        "$(bytes_of "$job.gadget.log")" "$real" "$([ "$job" = main ] && echo "$native")" "$ratio"
done
for pair in "up-main-1.img mbr.img" "up-main-2.img system2.img" "up-reload-1.img mbr.img" "up-reload-2.img system2.img"; do
    set -- $pair
    cmp -s "$1" "$2" || fail "upload $1 differs from $2"
done

# The disk job's three images, back to back at whole sectors, as Linux read the stick.
rc=$(rc_of disk)
printf '%-14s %-9s %8s %10s %10s\n' disk "exit $rc" - "$(stat -c %s disk-1.img disk-2.img disk-3.img | awk '{ n += $1 } END { print n }')" "$(secs_of disk) s"
[ "$rc" = 0 ] || fail "disk: exit code $rc (see disk.out)"
one=$(stat -c %s disk-1.img) two=$(stat -c %s disk-2.img)
cmp -s -n "$one" disk-1.img disk-readback.img || fail "disk: image 1 is not on the stick"
cmp -s -n "$two" -i "0:$one" disk-2.img disk-readback.img || fail "disk: image 2 is not on the stick"
cmp -s -n "$(stat -c %s disk-3.img)" -i "0:$((one + two))" disk-3.img disk-readback.img ||
    fail "disk: image 3 is not on the stick"

# --all on two chips at once: each chip's commands those of one plain write.
rc=$(rc_of all)
second=all-$(letter_of "$ALL_BUS")
printf '%-14s %-9s %8s %10s %10s  %s\n' all "exit $rc" "$(commands_of all-e.gadget.log)+$(commands_of "$second.gadget.log")" \
    "$(bytes_of all-e.gadget.log)+$(bytes_of "$second.gadget.log")" "$(secs_of all) s" \
    "$(grep -m1 'devices:' all.out 2>/dev/null)"
[ "$rc" = 0 ] || fail "all: exit code $rc (see all.out)"
grep -q '^2 devices: 2 passed' all.out 2>/dev/null || fail "all: the tool did not report both devices passed (see all.out)"
for log in all-e.gadget.log "$second.gadget.log"; do
    cmp -s "$log" virtual/fault.log || fail "all: $log differs from a plain write's commands (virtual/fault.log)"
done

for f in $FAULTS $SLOW_FAULT; do
    job=fault-${f%%:*}
    expect=${f##*:}
    rc=$(rc_of "$job")
    text=$(failure_text "$job.out")
    printf '%-14s %-9s %8s %10s %10s  %s\n' "$job" "exit $rc" "$(commands_of "$job.gadget.log")" \
        "$(bytes_of "$job.gadget.log")" "$(secs_of "$job") s" "${text:-no failure text}"
    failed=$([ "$rc" = 1 ] && [ -n "$text" ] && echo yes || echo no)
    [ "$rc" = 124 ] && fail "$job: still running after its time limit: it hung"
    case "$expect" in
        fails) [ "$failed" = yes ] || fail "$job: expected the job's failure text and exit code 1"
               # A job that failed before the fault's command tested something else (a gadget
               # that leaves the bus at it does not log it).
               at=${f#*:}
               at=${at%%:*}
               [ "$(commands_of "$job.gadget.log")" -ge "$((at - 1))" ] ||
                   fail "$job: the job ended before command $at, which carries the fault" ;;
        passes) [ "$rc" = 0 ] || fail "$job: expected the kernel to recover and the job to succeed"
                cmp -s "$job.gadget.log" virtual/fault.log ||
                    fail "$job: the commands differ from a run without the fault ($job.gadget.log, virtual/fault.log)" ;;
    esac
done

echo "tier: $(($(date +%s) - started)) s; logs in $WORK (kernel.log is the guest's kernel log)"
[ "$failures" = 0 ] && echo "usb tier: passed" || echo "usb tier: $failures failure(s)"
[ "$failures" = 0 ]
