# Sourced on both sides: the faults of the real path, KIND:N:EXPECT, N counting the
# vendor commands of the fault run from 1: the tool's look at the devices takes the
# first two (the DLL's probe and link check), the job's probe is the third; 29 is a
# set-address and 30 the first data block of system image 1. EXPECT is what the job
# must do:
#   fails   end with the DLL's failure text and the tool's exit code 1
#   passes  succeed with the very commands of a run without the fault (the kernel
#           recovers by itself: usb-storage retries a command refused with HARDWARE ERROR)
# late-check is a block the device took and then failed with CHECK CONDITION after the
# data: GOOD count, ScsiStatus 2; the DLL fails it since it looks at a block's status.
FAULTS="check:29:fails hwerror:29:passes late-check:30:fails stall:30:fails vanish:30:fails"
# The command never answered waits out the DLL's 100-second time-out: it runs beside the
# others, on a bus of its own. Wine's pass-through drops the
# kernel's host status, so a data block whose command timed out and was reset comes back
# as GOOD with every byte moved; the DLL fails a request that took its whole time-out.
SLOW_FAULT=silent:30:fails
