/*
 * Holds the whole --help text for Linux as one string literal and returns a pointer to it, so
 * nothing is built at run time and the caller has nothing to free.
 */
#include "help_text.h"

// The text of --help on Linux.
const char* HelpText()
{
    // In a raw string, line breaks, indentation, quotes and backslashes are printed as they stand
    // here. The text starts right behind the opening parenthesis so that no blank line comes
    // first, and it ends with a line break of its own. A closing parenthesis directly followed by
    // a double quote would end the literal early, so the text must not contain that pair. The
    // limits, defaults and exit codes are typed in by hand and tied to no constant: when an option
    // changes in the code, its lines here have to be changed with it.
    return R"(usage: tolvawrite [RUN OPTIONS] COMMAND [OPTIONS] [COMMAND [OPTIONS] ...]
       tolvawrite [--virtual DIR] devices
       tolvawrite disks

Writes images to a Tolva device or to a removable disk through libtolvawriter, on Linux:
a device is named by its USB port path and reached through SG_IO on its /dev/sg node. Several jobs run in one call, in order; upload and verify use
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
  disk         write up to three images to a removable USB disk (a block device), each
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
  A plain --boot or --writer name is taken from the folders UsbUbp/ and ImageWriter/ beside
  the tool; a name with / is used as it stands.

Removable-disk options:
  --disk NODE          the whole disk to write: its block device, /dev/sdX. Never the
                       disk that holds /, /boot, /usr or a swap area, never a disk with a
                       mounted partition, never a partition or a file: such a disk is
                       refused, by its name, before anything is written
  --image2-offset BYTES  where the second image starts (default: behind the first, a
                       multiple of 512)
  --image2-length BYTES  room kept for the second image (default: its size); the third
                       image follows that room

Devices:
  devices              list the Tolva devices present by USB port path, with their disk
                       and generic nodes, vendor and product, USB serial, and "busy" for a
                       device that another tolvawrite drives
  disks                list the whole disks (/dev/sdX): size, USB port, removable or fixed,
                       vendor and product, mounted partitions, and whether a disk job may
                       write it (the library's judgement: the disk that holds /, /boot,
                       /usr or swap, and a mounted one, are refused with the reason). It
                       only reads sysfs and the kernel's tables: no disk is opened
  --drive DEVICE       run the plan on that device only: its USB port path (2-1.3), its
                       disk node (/dev/sdb) or its generic node (/dev/sg2)
                       Without --drive the plan runs on the first free device present,
                       waiting for one as long as the library's own search would (20 s).
                       Every run holds its device's lock (a flock in /run/lock) from
                       before its first command to after its last: a device that another
                       tolvawrite drives is passed over
  --all                run the plan on every device present at once, one worker process
                       per device, with one live line per device and a summary per device;
                       devices that are busy or do not answer the probe are passed over
                       and named in the first line. Every worker reads the same input
                       files (the library opens them shared for reading); uploads get the
                       port in their names (up1.img becomes up1-2-1.3.img). The
                       workers are this program again, started with --worker, --run-id
                       and --arrival, which are for that alone
  --loop               a station on a line: wait for a device (on --drive's port, or on
                       any), run the plan, say PASS or FAIL in one big line, wait for the
                       device to be taken off, start over; running counts of passes and
                       failures. Ctrl+C once ends the loop after the current device (at
                       once while it waits), twice stops its job at once
  --loop --all         a line of sockets: every USB port is a socket with a loop of its
                       own, all at once; a device that arrives on any port is written by
                       a worker, PASS or FAIL in its big line with the line's running
                       counts, and the socket takes its next device once this one is
                       taken off. Ctrl+C once starts no new device and ends the line when
                       the devices being written are done, twice stops them at once
  --jobs N             with --all: at most N devices at once (1 to 24); the others wait
                       for their turn
  --count N            with --loop: stop after N devices
  --wait SECONDS       wait up to SECONDS for a device to appear before the first job
                       (the line says it waits and counts the seconds)
  --timeout SECONDS    a device's plan that runs longer is stopped and fails, with that
                       reason (a removable-disk job cannot be stopped: it fails at its end)

Records:
  --json FILE          append one JSON line per job and device to FILE (skipped jobs and
                       devices passed over too): the time the job ended, the run's id,
                       station, operator and batch, tool and library versions (the "dll"
                       field), drive (the disk node), USB serial and port path, job,
                       outcome, reason, the library's job report (failing step and file, error code, SCSI status and
                       sense, first differing byte), bytes, seconds, MiB/s and, per image,
                       the bytes the job moved and the size and SHA-256 of the whole file.
                       A record that cannot be written fails the run
  --station NAME, --operator NAME, --batch NAME
                       copied into every record (printable, up to 100 characters)
  --log-dir DIR        each device's whole output in a file of its own in DIR, named in
                       its records

Run options:
  --modal              each job's call returns when the job has ended (the library's
                       waiting call); the progress comes as it does without it
  --virtual DIR        dry run (tolvawrite-virtual only): virtual Tolva devices stand in
                       for real ones, in place of SG_IO. DIR is one device on port 1-1
                       keeping its memory, areas and state there; or a station of
                       several: a devices.txt in DIR lists them (a port path a line, with
                       options fail-command N, pulled-at N, refuse-probe, latency US
                       BYTES_PER_S), each keeping its state in DIR/PORT
  --unplugged          with --virtual: rehearse a run without the device (every search
                       fails; the library's one-second waits for it pass at once)
  --command-log FILE   with --virtual: one line of text per vendor command the devices
                       receive (CDB, direction, length, data)
  --progress FORM      auto (default), in-place (one line per file, redrawn) or lines
                       (a plain line at every tenth of a file)
  --version            the versions of the tool and of libtolvawriter
  --help               this text

Numbers are decimal or 0x hexadecimal; an option of one value is given once. The tool
sets the library's host options: what a box would say on Windows comes as a status text,
or as a notice when the job goes on; progress once per percent; the files it only reads
opened shared for reading. The outcome printed is the library's own job report.

Ctrl+C (or SIGTERM) stops a device job at once through TolvaCancelDownload; a job that had
already finished is reported as finished. A removable-disk job cannot be stopped (a second
Ctrl+C ends the tool at once).

Exit codes: 0 every job on every device succeeded and every record was written (never
for no device at all), 1 a job failed (later jobs are skipped), a record or log could not
be written, a device could not be opened, or no free device appeared, 2 a bad argument,
file or device choice (nothing was started), 3 cancelled.
)";
}
