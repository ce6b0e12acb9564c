/* libtolvawriter: writes images to Tolva devices and to removable disks from Linux hosts.
 *
 * The same four jobs as TolvaWriter.dll, with the same texts, codes, refusals and report.
 * A device is reached through its SCSI generic node (/dev/sgN) and named by its USB port
 * path ("2-1.3"). The library never shows a window: whatever the DLL would say in a
 * message box comes to the status callback, as the DLL posts it under
 * HOST_OPTION_NO_BOXES.
 *
 * Link with `pkg-config --cflags --libs tolvawriter`. The library's functions may be
 * called from any thread; one job of each kind runs at a time.
 */
#ifndef TOLVAWRITER_LINUX_H
#define TOLVAWRITER_LINUX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVA_STATUS_FAILED    (-1) /* the call was refused, or the job failed or was cancelled */
#define TOLVA_STATUS_SUCCEEDED (-2) /* the job finished successfully */
#define TOLVA_STATUS_NOTICE    (-3) /* what a box on Windows would say without ending the
                                       job; the job goes on */

/* Device job modes (the `mode` argument of TolvaWrite and TolvaWriteSysDiskOnly). */
#define MODE_WRITE       1    /* boot loader, writer file, then the system images */
#define MODE_UPLOAD      2    /* read the system images back into files */
#define MODE_VERIFY      3    /* compare the system images with files */
#define MODE_LOAD_UPLOAD 18   /* boot loader and writer file, then read the images back */
#define MODE_HAS_BASE    0x80 /* with this bit, sysDiskBase gives the first image's sector */

/* `flags`: bits 0 and 1 are the storage media type (3 is refused); bit 3 erases the
 * device's flash before the first system image is written (mode 1). */
#define FLAG_STORAGE_TYPE_MASK 0x03
#define FLAG_ERASE             0x08

/* Host options, bits of TolvaSetHostOptions' argument. */
#define HOST_OPTION_NO_BOXES           0x01 /* accepted; always in effect here */
#define HOST_OPTION_PROGRESS_ON_CHANGE 0x02 /* progress is reported only when the
                                               percentage changes */
#define HOST_OPTION_SHARED_READS       0x04 /* the files a job only reads are opened for
                                               reading alone, never locked against other
                                               readers */
#define HOST_OPTIONS_ALL               0x07

#define TOLVA_JOB_DEVICE 1 /* TolvaWrite, TolvaWriteSysDiskOnly */
#define TOLVA_JOB_DISK   2 /* TolvaWriteToRemovableDisk */
#define TOLVA_JOB_ENDED   0 /* TolvaWaitForJobEnd: no job of the kind runs */
#define TOLVA_JOB_RUNNING 1 /* TolvaWaitForJobEnd: the job still runs at the end of the wait */
#define TOLVA_WAIT_FOREVER 0xFFFFFFFFu

/* Every status of a job, with the same texts and codes as the DLL's WM_DOWNLOAD_STATUS
 * (text, code): 0..100 the progress of the current file, TOLVA_STATUS_FAILED,
 * TOLVA_STATUS_SUCCEEDED, TOLVA_STATUS_NOTICE. Called on the job's worker thread (or on
 * the caller's thread for what a call answers itself as it returns). The text is valid
 * during the call only. `status` may be NULL: the job then runs without telling. */
typedef void (*tolva_status_fn)(void* context, const char* text, int code);

/* The job functions. wait = 1: the call returns when the job has ended, 0 success,
 * 1 failure (as the DLL's modal calls); wait = 0: it returns at once, 0 started,
 * 1 refused (as the DLL's modeless calls), and the end comes to the callback as
 * TOLVA_STATUS_FAILED or TOLVA_STATUS_SUCCEEDED. The arguments mean what they mean for
 * Write, WriteSysDiskOnly and WriteToRemovableDisk in TolvaWriter.h. */
int TolvaWrite(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
               int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, int sysDiskBase,
               int mode, int diskOffset, int ubpAddress, tolva_status_fn status, void* context, int wait);

/* TolvaWrite without sysDiskBase (0 is passed in its place). */
int TolvaWriteSysDiskOnly(unsigned int flags, const char* ubpFile, const char* writerFile,
                          const char* sysImage1File, int sysImage1Sectors, const char* sysImage2File,
                          int sysImage2Sectors, int mode, int diskOffset, int ubpAddress,
                          tolva_status_fn status, void* context, int wait);

/* diskName: the block device node (/dev/sdX) of a removable USB disk. The same refusals
 * as the Windows disk job, and besides: never the disk that holds /, /boot, /usr or a
 * swap area, never a disk with a mounted partition, never a partition's node or a file
 * that is not a block device. Every refusal names the disk. */
int TolvaWriteToRemovableDisk(const char* diskName, unsigned int flags, const char* ubpFile,
                              const char* writerFile, const char* image1Path, int image2Offset,
                              const char* image2Path, int image2Length, const char* image3Path,
                              tolva_status_fn status, void* context, int wait);

/* Stops a running device job and waits for it; 0 when nothing runs or the job has ended. */
uint32_t TolvaCancelDownload(void);

/* The device the device jobs that start from now on search: a USB port path ("2-1.3"),
 * or NULL or "" for any port. Returns 0 accepted; 1 refused, nothing changed (a malformed
 * path); -2 while a device job runs (or a device list holds the channel: ask again). */
int TolvaSelectDevicePort(const char* portPath);

typedef struct TOLVA_DEVICE_INFO {
    char port[32];      /* the USB port path, "2-1.3" */
    char disk[32];      /* its disk node, "/dev/sdb" */
    char generic[32];   /* its SCSI generic node, "/dev/sg2" */
    char vendor[16];    /* as the disk reports it, blanks at the end removed */
    char product[32];
    char serial[64];    /* the USB serial; "" when the device has none */
} TOLVA_DEVICE_INFO;

/* The Tolva devices that answer the probe now, in port order; the held device of a
 * running job is listed and sent nothing. Returns how many there are (possibly more than
 * `capacity`: only `capacity` entries are filled), or -1 (nothing written) for bad
 * arguments (a null `devices` with a capacity above 0, a negative capacity, a malformed
 * `portsAmong`), -2 while a job call is starting. portsAmong: NULL for every port, or a
 * comma-separated list of port paths ("2-1.3,2-1.4"): no other device is opened or sent
 * anything. */
int TolvaListDevices(const char* portsAmong, TOLVA_DEVICE_INFO* devices, int capacity);

/* The nodes the last device search or TolvaListDevices could not open, one line each,
 * "Cannot open /dev/sg2 (port 2-1.3): Permission denied": a device that is not listed, or
 * a job that reports "USB device open failed.", because of them (a job also tells each
 * line as a TOLVA_STATUS_NOTICE before that failure). Writes the lines, cut to fit and
 * NUL-terminated, into `text` of `size` bytes; returns the length of all of them (0:
 * none), or -1 (nothing written) for a null `text` or a size below 1. */
int TolvaOpenFailures(char* text, int size);

/* Sets the host options for the jobs that start from now on (0: the DLL's default
 * behaviour). Returns 0; 1 (nothing changed) for unknown bits. */
int TolvaSetHostOptions(unsigned int options);

#define TOLVA_NO_STEP      (-1)
#define TOLVA_NO_OFFSET    0xFFFFFFFFu
#define TOLVA_REPORT_FILES 4
#define TOLVA_PATH_MAX     260

/* The report's errorCode on Linux.
 *
 * A job's file that cannot be opened, read or written: the errno of the failing call
 * (ENOENT 2, EACCES 13, ...).
 *
 * A device command whose request failed (failureKind TOLVA_FAILURE_REQUEST), from the
 * SG_IO request's outcome, first match wins:
 *   the ioctl itself failed with errno e        TOLVA_ERROR_IOCTL(e)  0x30000 + e
 *   host_status DID_TIME_OUT, or driver_status  TOLVA_ERROR_TIMED_OUT 121, the value the
 *   DRIVER_TIMEOUT                              DLL reports a time-out with
 *   host_status DID_NO_CONNECT (device gone)    TOLVA_ERROR_NO_CONNECT  0x10001
 *   host_status DID_BUS_BUSY                    TOLVA_ERROR_BUS_BUSY    0x10002
 *   host_status DID_BAD_TARGET                  TOLVA_ERROR_BAD_TARGET  0x10004
 *   host_status DID_ABORT                       TOLVA_ERROR_ABORTED     0x10005
 *   host_status DID_ERROR (transport error)     TOLVA_ERROR_HOST_ERROR  0x10007
 *   host_status DID_RESET                       TOLVA_ERROR_RESET       0x10008
 *   any other host_status h                     TOLVA_ERROR_HOST(h)     0x10000 + h
 *   driver_status d (its low nibble) other      TOLVA_ERROR_DRIVER(d)   0x20000 + d
 *   than OK and SENSE
 * A request that passed those and carries a SCSI status other than GOOD fails as on
 * Windows (failureKind TOLVA_FAILURE_STATUS, errorCode 0) and keeps the sense data; the
 * count moved is the length asked for less the request's resid. */
#define TOLVA_ERROR_TIMED_OUT   121u
#define TOLVA_ERROR_HOST(h)     (0x10000u + (uint32_t)(h))
#define TOLVA_ERROR_NO_CONNECT  TOLVA_ERROR_HOST(0x01)
#define TOLVA_ERROR_BUS_BUSY    TOLVA_ERROR_HOST(0x02)
#define TOLVA_ERROR_BAD_TARGET  TOLVA_ERROR_HOST(0x04)
#define TOLVA_ERROR_ABORTED     TOLVA_ERROR_HOST(0x05)
#define TOLVA_ERROR_HOST_ERROR  TOLVA_ERROR_HOST(0x07)
#define TOLVA_ERROR_RESET       TOLVA_ERROR_HOST(0x08)
#define TOLVA_ERROR_DRIVER(d)   (0x20000u + (uint32_t)(d))
#define TOLVA_ERROR_IOCTL(e)    (0x30000u + (uint32_t)(e))

#define TOLVA_FAILURE_NONE    0 /* no device command failed the job */
#define TOLVA_FAILURE_REQUEST 1 /* the request failed: errorCode says how */
#define TOLVA_FAILURE_STATUS  2 /* a SCSI status other than GOOD: scsiStatus and sense */
#define TOLVA_FAILURE_SHORT   3 /* a block command moved other than its share */
#define TOLVA_FAILURE_ANSWER  4 /* a short command's answer did not pass its test */

/* What the last job that ended, of either kind, did: the fields, order and meaning of
 * TOLVA_JOB_REPORT version 2 of TolvaWriter.h. It is complete when the job's last status
 * has been given (wait = 0) or its call returns (wait = 1). Later versions only add
 * fields at the end: a host sets cbSize to the size it was built with. */
typedef struct TOLVA_JOB_REPORT {
    uint32_t cbSize;    /* set by the caller: sizeof(TOLVA_JOB_REPORT), or at least
                           TOLVA_JOB_REPORT_V1_SIZE */
    int jobKind;        /* TOLVA_JOB_DEVICE or TOLVA_JOB_DISK */
    int result;         /* 0 success; 1 failed, cancelled or not finished */
    int cancelled;      /* nonzero: the job ended by a cancel */
    int failedStep;     /* the step that failed: device job 0 boot loader, 1 writer file,
                           2 first and 3 second system image; disk job 0 to 2 the first to
                           third image; TOLVA_NO_STEP when none failed */
    char failedFile[TOLVA_PATH_MAX]; /* the failing step's file, cut to fit and
                                        NUL-terminated; empty when none */
    uint32_t errorCode; /* see above; 0 when none */
    uint8_t scsiStatus; /* the failing device command's SCSI status; 0 when none */
    uint8_t senseKey;   /* and its sense data, when the device returned any */
    uint8_t asc;
    uint8_t ascq;
    uint32_t bytesDone[TOLVA_REPORT_FILES];  /* per step (device job) or image (disk job) */
    uint32_t bytesTotal[TOLVA_REPORT_FILES];
    uint32_t firstDifference; /* a verify's (or read-back's) byte offset, within
                                 failedFile, of the first byte that differs;
                                 TOLVA_NO_OFFSET when none */
    char finalText[512];      /* the job's last status text */
    /* ---- version 2 ---- */
    uint32_t jobSerial;       /* the job's serial, as TolvaWaitForJobEnd gives it */
    uint8_t failedCommand;    /* byte 1 of the device command that failed the job (0x72 a
                                 block write, 0x71 a block read, 0x60 the start, ...);
                                 0 when none */
    uint8_t failureKind;      /* TOLVA_FAILURE_... */
    uint8_t reserved[2];      /* 0 */
    uint32_t bytesExpected;   /* TOLVA_FAILURE_SHORT, TOLVA_FAILURE_ANSWER: what it had
                                 to move */
    uint32_t bytesMoved;      /* and what it moved */
} TOLVA_JOB_REPORT;

/* The size of the first version of the report, which ended with finalText. */
#define TOLVA_JOB_REPORT_V1_SIZE 836u

/* Fills `report` with the last ended job's report: the fields of the largest version that
 * fits in cbSize bytes; cbSize is left as the caller set it. Returns 0; 1 (nothing
 * written) for a null pointer, a cbSize below TOLVA_JOB_REPORT_V1_SIZE, or when no job
 * has ended. */
int TolvaGetJobReport(TOLVA_JOB_REPORT* report);

/* Waits up to `milliseconds` (0: only asks; TOLVA_WAIT_FOREVER: without a limit) until no
 * job of `jobKind` runs: from the call that starts it until its worker has ended, after
 * its last status. Asked from inside the job's own callback, it returns at once. When
 * `serial` is not null it receives the serial of the last job of that kind that started
 * (each job of either kind takes the next number from 1; 0 when none has started).
 * Returns TOLVA_JOB_ENDED or TOLVA_JOB_RUNNING; -1 (nothing written) for another kind. */
int TolvaWaitForJobEnd(int jobKind, uint32_t milliseconds, uint32_t* serial);

/* The library's version, "1.0.0". */
const char* TolvaLibraryVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAWRITER_LINUX_H */
