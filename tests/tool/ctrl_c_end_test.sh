#!/bin/sh
# Ctrl+C at the very end of a job, once its last block is on its way: the job has
# finished, and the tool says so, with the bytes the DLL moved; the cancel goes to the
# next job (exit 3), or, on a machine so busy that ^C arrives after it, to nothing (0).
# Usage: ctrl_c_end_test.sh TOOL_FOLDER
set -eu
TOOL="$1"
. "$(dirname "$0")/pty_tool.sh"
start_tool --virtual device --progress lines write --boot ./boot.bin --writer ./writer.bin --image1 big.img \
    verify --image1 big.img
wait_for "  big.img  100%" && press_ctrl_c
finish
expect "  Write success." "  1 write        succeeded  95.38 MiB in "
refuse "1 write        cancelled" "Write cancel." "exit=1" "exit=2"
