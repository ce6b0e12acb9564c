# Sourced on both paths: the tier's jobs as tolvawrite command lines, run from the work
# folder (the files are named relative to it). Job "main" writes with erase, verifies and
# uploads; "reload" loads the boot loader and writer again and uploads what is there,
# the second image found behind the first image's partition.
JOB_main="write --erase --boot ./boot.bin --writer ./writer.bin --image1 ./mbr.img --image2 ./system2.img \
verify --image1 ./mbr.img --image2 ./system2.img \
upload --image1 ./mbr.img --image1-out ./up-main-1.img --image2 ./system2.img --image2-out ./up-main-2.img"
JOB_reload="load-upload --boot ./boot.bin --writer ./writer.bin --image1 ./mbr.img --image1-out ./up-reload-1.img \
--image2 ./system2.img --image2-out ./up-reload-2.img"
# The plain write of a small image ("short"): the faults' job (faults.txt), and the job of
# --all, --drive, --modal and the device that comes back too late.
JOB_short="write --boot ./boot.bin --writer ./writer.bin --image1 ./system2.img"
# The device that leaves the bus for good writes a long image: a USB device going away
# fails the commands sent to it, but while the kernel takes its disk down (a tenth of a
# second, measured; up to 0.8 s) it fails them with a host status that Wine's
# pass-through drops, so they come back as done. The job must go on sending past that
# time to be told the device is gone (the kernel then refuses the requests themselves).
JOB_long="write --boot ./boot.bin --writer ./writer.bin --image1 ./long.img"
