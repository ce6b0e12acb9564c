#!/bin/sh
# Ctrl+C on the terminal during a device job: the tool stops the job through
# CancelDownload, prints the job's cancel text, skips the next job and exits 3; with
# --all, every worker stops its device and the summary says so for each.
# Usage: ctrl_c_test.sh TOOL_FOLDER (ctest runs it with the project's Wine prefix).
set -eu
TOOL="$1"
. "$(dirname "$0")/pty_tool.sh"
status=0
# Buses of 20 MB/s: the image takes some seconds, however busy the machine.
mkdir device && printf 'E latency 0 20000000\n' >device/devices.txt
start_tool --virtual device --progress lines \
    write --boot ./boot.bin --writer ./writer.bin --image1 big.img verify --image1 big.img
# ^C once the image's first progress line is on the terminal, so it lands in its transfer.
wait_for "  big.img    0%" && press_ctrl_c
finish
expect "exit=3" "  cancelling the device job" "  cancelled: Write cancel." "  1 write        cancelled" \
    "  2 verify       skipped" || status=1

mkdir station && printf 'E latency 0 20000000\nF latency 0 20000000\n' >station/devices.txt
start_tool --virtual station --progress lines --all write --boot ./boot.bin --writer ./writer.bin --image1 big.img
wait_for "  write  big.img " && press_ctrl_c
finish
expect "exit=3" "  E:  CANCELLED  write cancelled: Write cancel." "  F:  CANCELLED  write cancelled: Write cancel." \
    "2 devices: 0 passed, 0 failed, 2 cancelled (E:, F:)" || status=1
exit "$status"
