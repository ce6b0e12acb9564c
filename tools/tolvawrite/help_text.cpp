#include "help_text.h"

const char* HelpText()
{
    return R"(usage: tolvawrite [RUN OPTIONS] COMMAND [OPTIONS] [COMMAND [OPTIONS] ...]
       tolvawrite [--virtual DIR] devices
       tolvawrite [--virtual DIR] disks

Writes images to a Tolva device or to a removable disk through TolvaWriter.dll, which it
loads from its own folder. Several jobs run in one call, in order; upload and verify use
the device that a write or load-upload earlier in the same call opened.

Commands:
  write        boot loader into the device's memory, writer file into area 0, then one or
               two system images into area 1
                 --boot FILE --writer FILE --image1 FILE [--image2 FILE] [--erase]
  verify       compare area 1 with the system images
                 --image1 FILE [--image2 FILE]
  upload       read area 1 back into files, as many bytes as the originals hold
                 --image1 FILE --image1-out FILE [--image2 FILE --image2-out FILE]
  load-upload  boot loader and writer file, then read area 1 back; the second image is
               found behind the first partition of the first one (storage types 0 and 1)
                 --boot FILE --writer FILE --image1-out FILE (--image1-sectors N | --image1 FILE)
                 [--image2-out FILE (--image2-sectors N | --image2 FILE)]
  disk         write up to three images to a removable disk through USBDisk.dll, each
               block read back and compared
                 --disk NAME --image1 FILE [--image2 FILE] [--image3 FILE]
                 [--image2-offset BYTES] [--image2-length BYTES]

Device job options (write, verify, upload, load-upload):
  --image1-sectors N, --image2-sectors N
                       lengths in 512-byte sectors (default: the files' sizes, rounded up);
                       the second image starts behind the first one's sectors
  --base-sector N      sector of the first system image in area 1 (default 0)
  --storage-type N     storage media type 0, 1 or 2 (default 0)
  --disk-offset BYTES  place of the writer file in area 0, and area 1's base (default 0)
  --ubp-address ADDR   device memory address of the boot loader (default 0xFFE7A000)
  --erase              write only: erase the flash before the first system image
  A plain --boot or --writer name is taken from the folders UsbUbp\ and ImageWriter\ beside
  TolvaWriter.dll; a name with \ or / is used as it stands.

Removable-disk options:
  --disk DISK          the disk to write: a number (2, as disks lists it), a drive letter
                       (F:, the whole disk that holds it), a path (an image file, or a
                       device path \\.\PhysicalDrive2, \\.\F:); fixed:N writes disk N
                       although it is a fixed disk. The disk of the running Windows is
                       never written; a disk that is neither removable nor on USB only as
                       fixed:N. Such a disk, and one with a volume that a program keeps a
                       file open on, is refused before anything is written. Before the job
                       a line says what will be written where
  --image2-offset BYTES  where the second image starts (default: behind the first, a
                       multiple of 512)
  --image2-length BYTES  room kept for the second image (default: its size); the third
                       image follows that room

Devices:
  devices              list the Tolva devices present: drive letter, vendor and product,
                       and "busy" for a device that another tolvawrite drives
  disks                list the disks: number, size, bus, removable or fixed, vendor and
                       product, volumes with their letters, and whether a disk job may
                       write it
  --drive E:           run the plan on the device on E: only
                       Without --drive the plan runs on the first free device present,
                       waiting for one as long as the DLL's own search would (20 s). Every
                       run holds its device's lock from before its first command to after
                       its last: a device that another tolvawrite drives is passed over
  --all                run the plan on every device present at once, one worker process
                       per device, with one live line per device and a summary per device;
                       devices that are busy or do not answer the probe are passed over
                       and named in the first line. Every worker reads the same input
                       files (the DLL opens them shared for reading); uploads get the
                       drive letter in their names (up1.img becomes up1-E.img). The
                       workers are this program again, started with --worker, --run-id
                       and --arrival, which are for that alone
  --jobs N             with --all: at most N devices at once (1 to 24); the others wait
                       for their turn
  --loop               a station on a line: wait for a device, run the plan, say PASS or
                       FAIL in one big line, wait for the device to leave, start over;
                       running counts of passes and failures. Ctrl+C once ends the loop
                       after the current device (at once while it waits), twice stops its
                       job at once
  --loop --all         a line of sockets: every drive letter is a socket with a loop of
                       its own, all at once; a device that arrives on any socket is
                       written, PASS or FAIL in its big line with the line's running
                       counts, and the socket takes its next device once this one is
                       taken off. Ctrl+C as for --loop
  --count N            with --loop: stop after N devices (at once after the last one's
                       record; it can then be taken off)
  --wait SECONDS       wait up to SECONDS for a device to appear before the first job
                       (the line says it waits and counts the seconds)
  --timeout SECONDS    a device's plan that runs longer is stopped and fails, with that
                       reason (a removable-disk job cannot be stopped: it fails at its end)

Records:
  --json FILE          append one JSON line per job and device to FILE (skipped jobs and
                       devices passed over too): the time the job ended, the run's id,
                       station, operator and batch, tool and DLL versions, drive, USB serial
                       and port (when Windows reports them), job, outcome, reason, the
                       DLL's job report (failing step and file, error code, SCSI status and
                       sense, first differing byte), bytes, seconds, MiB/s and, per image,
                       the bytes the job moved and the size and SHA-256 of the whole file.
                       A record that cannot be written fails the run
  --station NAME, --operator NAME, --batch NAME
                       copied into every record (printable, up to 100 characters)
  --log-dir DIR        each device's whole output in a file of its own in DIR, named in
                       its records

Run options:
  --modal              run each job in TolvaWriter's own progress dialog
  --yes                with --modal: answer the DLL's message boxes as well
  --virtual DIR        dry run: virtual Tolva devices stand in for real ones. DIR is one
                       device on E: keeping its memory, areas and state there, so a later
                       run sees what an earlier one wrote; or a station of several: a
                       devices.txt in DIR lists them (a drive letter a line, with options
                       fail-command N, pulled-at N, refuse-probe, latency US BYTES_PER_S),
                       each keeping its state in DIR\E\ and so on; an arrivals.txt lists
                       the devices that arrive one after another for --loop (options away
                       N, stays N; for --loop --all each letter is a socket of its own);
                       a disks.txt describes virtual disks for disk jobs and disks (lines
                       "disk N SECTORS usb|sata|scsi|ata|nvme removable|fixed [no-property]
                       VENDOR PRODUCT" and "volume X DISK FIRST SECTORS [pagefile]
                       [open-file] [whole-disk]"), their bytes in DIR\diskN.img
  --unplugged          with --virtual: rehearse a run without the device (every search
                       fails; the DLL's one-second waits for it pass at once)
  --command-log FILE   with --virtual, on one device (not --all or --loop): one line of
                       text per vendor command the device receives (CDB, direction,
                       length, data), as the USB gadget of the real storage tier writes it
  --usb-property       a real device under Wine: Wine cannot tell the bus type of a drive
                       that maps to a device (the storage-property query fails there), so
                       the tool answers that query with bus type USB, for TolvaWriter.dll,
                       for USBDisk.dll and for its own lists and checks; every other
                       request, the SCSI pass-through included, goes to Wine as it stands
  --progress FORM      auto (default), in-place (one line per file, redrawn) or lines
                       (a plain line at every tenth of a file)
  --version            the versions of the tool and of TolvaWriter.dll
  --help               this text

Numbers are decimal or 0x hexadecimal; an option of one value is given once. Without
--modal the jobs run modelessly: the tool sets TolvaWriter.dll's host options, so that the
DLL shows no message box (what one would say comes as a status text, or as a notice when
the job goes on), posts its progress once per percent and opens the files it only reads
shared for reading; the outcome printed is the DLL's own job report. Nothing of the DLL is patched, except the device's
side in a --virtual dry run. With --modal the boxes wait for you unless --yes is given
(which answers them at the DLL's import of MessageBoxA).

Ctrl+C stops a device job at once through CancelDownload; a job that had already
finished is reported as finished. A removable-disk job cannot be stopped (a second
Ctrl+C ends the tool at once). Output lines end with a line feed alone.

Exit codes: 0 every job on every device succeeded and every record was written (never
for no device at all), 1 a job failed (later jobs are skipped), a record or log could not
be written, no free device appeared, or the DLL could not be loaded, 2 a bad argument,
file or device choice (nothing was started), 3 cancelled (also a loop ended by Ctrl+C
before its first device or its --count).
)";
}
