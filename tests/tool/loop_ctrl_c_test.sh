#!/bin/sh
# Ctrl+C in a --loop: once ends the loop after the device being driven (which passes),
# twice stops its job at once (cancelled, exit 3); while the loop waits for the device to
# be taken off, once ends it at once. Ctrl+C during --wait: nothing was started (exit 3).
# A line of sockets (--loop --all): once lets the devices being written finish, twice
# stops them.
# Usage: loop_ctrl_c_test.sh TOOL_FOLDER
set -eu
TOOL="$1"
. "$(dirname "$0")/pty_tool.sh"
PLAN="write --boot ./boot.bin --writer ./writer.bin --image1 big.img"
status=0

mkdir once && printf 'E\nE\nE\n' >once/arrivals.txt
start_tool --virtual once --progress lines --loop $PLAN
wait_for "  big.img    0%" && press_ctrl_c
finish
expect "exit=0" "the loop ends after this device" "E: PASS" "loop ended: 1 device, passed 1, failed 0" || status=1

# A bus of 20 MB/s: the job lasts some seconds, however busy the machine.
mkdir twice && printf 'E latency 0 20000000\nE\nE\n' >twice/arrivals.txt
start_tool --virtual twice --progress lines --loop $PLAN
wait_for "  big.img    0%" && press_ctrl_c
wait_for "the loop ends after this device" && press_ctrl_c
finish
expect "exit=3" "  cancelling the device job" "  1 write        cancelled" "E: FAIL" \
    "loop ended: 1 device, passed 0, failed 1" || status=1
mkdir stays && printf 'E stays 1000\n' >stays/arrivals.txt
start_tool --virtual stays --progress lines --loop $PLAN
wait_for "take the device off E: to go on" && press_ctrl_c
finish
expect "exit=0" "E: PASS" "Ctrl+C: the loop ends (the device on E: is done)" \
    "loop ended: 1 device, passed 1, failed 0" || status=1

mkdir empty
start_tool --virtual empty --unplugged --progress lines --wait 30 $PLAN
wait_for "waiting for a Tolva device on any drive" && press_ctrl_c
finish
expect "exit=3" "Ctrl+C while waiting for the device: nothing was started" || status=1
mkdir line1 && printf 'E latency 0 20000000\nF latency 0 20000000\nE\n' >line1/arrivals.txt
start_tool --virtual line1 --loop --all $PLAN
wait_for "F:  write  big.img " && press_ctrl_c
finish
expect "exit=0" "Ctrl+C: no new device starts" "E: PASS" "F: PASS" "line ended: 2 devices, passed 2, failed 0" ||
    status=1

mkdir line2 && printf 'E latency 0 20000000\nF latency 0 20000000\n' >line2/arrivals.txt
start_tool --virtual line2 --loop --all $PLAN
wait_for "F:  write  big.img " && press_ctrl_c
wait_for "Ctrl+C: no new device starts" && press_ctrl_c
finish
expect "exit=3" "Ctrl+C again: stopping the devices being written" "E: FAIL" "F: FAIL" \
    "line ended: 2 devices, passed 0, failed 2" || status=1
exit "$status"
