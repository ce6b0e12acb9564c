/* TolvaWriter.dll: writes images to Tolva devices and to removable disks.
 *
 * All four functions use the stdcall convention; every argument is 32 bits wide.
 * A write function runs its job modally (modal != 0: the call blocks behind a progress
 * dialog and returns 0 for success, 1 otherwise) or modelessly (modal == 0: the call
 * returns 1 at once and the job posts WM_DOWNLOAD_STATUS messages to hNotifyWnd).
 */
#ifndef TOLVAWRITER_H
#define TOLVAWRITER_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Posted to hNotifyWnd by a modeless job: WPARAM points at this message's own status
 * text (NUL-terminated, at most 511 characters), which stays as it was posted while the
 * next 10,239 messages are posted; LPARAM is a status code below or the progress of the
 * current file, 0 to 100. */
#define WM_DOWNLOAD_STATUS (WM_USER + 292) /* 1316 */

#define STATUS_FAILED    (-1) /* the call was refused, or the job failed or was cancelled */
#define STATUS_SUCCEEDED (-2) /* the job finished successfully */
#define STATUS_NOTICE    (-3) /* with HOST_OPTION_NO_BOXES only: the text of a box that does
                                 not end the job; the job goes on */

/* Device job modes (the `mode` argument of Write and WriteSysDiskOnly). */
#define MODE_WRITE       1    /* boot loader, writer file, then the system images */
#define MODE_UPLOAD      2    /* read the system images back into files */
#define MODE_VERIFY      3    /* compare the system images with files */
#define MODE_LOAD_UPLOAD 18   /* boot loader and writer file, then read the images back */
#define MODE_HAS_BASE    0x80 /* with this bit, sysDiskBase gives the first image's sector */

/* `flags`: bits 0 and 1 are the storage media type (3 is refused); bit 3 erases the
 * device's flash before the first system image is written (mode 1). */
#define FLAG_STORAGE_TYPE_MASK 0x03
#define FLAG_ERASE             0x08

/* Stops a running device job and waits for it; 0 when nothing runs or the job has ended. */
DWORD __stdcall CancelDownload(void);

int __stdcall Write(unsigned int flags, char* ubpFile, char* writerFile, const char* sysImage1File,
                    int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, int sysDiskBase,
                    HWND hNotifyWnd, int mode, int diskOffset, int ubpAddress, int modal);

/* Write without sysDiskBase (0 is passed in its place). */
int __stdcall WriteSysDiskOnly(unsigned int flags, char* ubpFile, char* writerFile, const char* sysImage1File,
                               int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors,
                               HWND hNotifyWnd, int mode, int diskOffset, int ubpAddress, int modal);

int __stdcall WriteToRemovableDisk(const char* diskName, unsigned int flags, const char* ubpFile,
                                   const char* writerFile, const char* image1Path, int image2Offset,
                                   const char* image2Path, int image2Length, const char* image3Path,
                                   HWND hNotifyWnd, int reserved11, int reserved12, int modal);

/* The same functions as pointer types, for hosts that load the DLL with LoadLibrary and
 * look the exports up with GetProcAddress. */
typedef DWORD(__stdcall* PFN_CANCELDOWNLOAD)(void);
typedef int(__stdcall* PFN_WRITE)(unsigned int, char*, char*, const char*, int, const char*, int, int, HWND, int,
                                  int, int, int);
typedef int(__stdcall* PFN_WRITESYSDISKONLY)(unsigned int, char*, char*, const char*, int, const char*, int, HWND,
                                             int, int, int, int);
typedef int(__stdcall* PFN_WRITETOREMOVABLEDISK)(const char*, unsigned int, const char*, const char*, const char*,
                                                 int, const char*, int, const char*, HWND, int, int, int);

/* ---- The host API (exports 5 to 9) ----
 * For hosts written against this version: headless hosts, many-device hosts. A host that
 * calls none of these sees the library exactly as the four functions above describe it.
 * Every function refuses what it cannot use and then changes nothing. */

/* Restricts the device search of the device jobs that start from now on to one drive
 * letter ('C' to 'Z', either case), or with 0 lets them scan C: to Z: again. Returns 0;
 * 1 (nothing changed) for any other value or while a device job runs. */
int __stdcall SelectDeviceDrive(int driveLetter);

/* Writes the letters of the drives where a Tolva device answers the probe now, in drive
 * order, as a NUL-terminated text (for example "EG") into `letters`, `size` bytes long.
 * Returns the number of letters; -1 (nothing written) for a null buffer or one too small
 * for the answer and its NUL (25 bytes always suffice); -2 while a device job runs. */
int __stdcall ListDevices(char* letters, int size);

/* Host options, bits of SetHostOptions' argument. */
#define HOST_OPTION_NO_BOXES           0x01 /* modeless jobs show no message box: what a box
                                               would say is posted as STATUS_FAILED text, and
                                               an upload's success box is skipped */
#define HOST_OPTION_PROGRESS_ON_CHANGE 0x02 /* modeless progress is posted only when the
                                               percentage changes */
#define HOST_OPTION_SHARED_READS       0x04 /* the files a job only reads (boot loader,
                                               writer, images) are opened shared for
                                               reading, never for writing: other
                                               processes may read them meanwhile */
#define HOST_OPTIONS_ALL               0x07

/* Sets the host options for the jobs that start from now on (0: today's behaviour).
 * Returns 0; 1 (nothing changed) for unknown bits. */
int __stdcall SetHostOptions(unsigned int options);

#define TOLVA_JOB_DEVICE 1 /* Write, WriteSysDiskOnly */
#define TOLVA_JOB_DISK   2 /* WriteToRemovableDisk */
#define TOLVA_NO_STEP    (-1)
#define TOLVA_NO_OFFSET  0xFFFFFFFFu
#define TOLVA_REPORT_FILES 4

/* What the last job that ended, of either kind, did. It is complete when the job's last
 * message is posted (modeless) or its call returns (modal). Later versions only add
 * fields at the end: a host sets cbSize to the size it was built with, and gets the
 * fields that fit in it. */
typedef struct TOLVA_JOB_REPORT {
    DWORD cbSize;       /* set by the caller: sizeof(TOLVA_JOB_REPORT), or the size of an
                           earlier version, at least TOLVA_JOB_REPORT_V1_SIZE */
    int jobKind;        /* TOLVA_JOB_DEVICE or TOLVA_JOB_DISK */
    int result;         /* 0 success; 1 failed, cancelled or not finished */
    int cancelled;      /* nonzero: the job ended by a cancel */
    int failedStep;     /* the step that failed: device job 0 boot loader, 1 writer file,
                           2 first and 3 second system image; disk job 0 to 2 the first to
                           third image; TOLVA_NO_STEP when none failed */
    char failedFile[MAX_PATH]; /* the failing step's file; empty when none */
    DWORD errorCode;    /* the Windows error code of the failing call; 0 when none */
    BYTE scsiStatus;    /* the failing device command's SCSI status; 0 when none */
    BYTE senseKey;      /* and its sense data, when the device returned any */
    BYTE asc;
    BYTE ascq;
    DWORD bytesDone[TOLVA_REPORT_FILES];  /* per step (device job) or image (disk job) */
    DWORD bytesTotal[TOLVA_REPORT_FILES];
    DWORD firstDifference; /* a verify's (or read-back's) byte offset, within failedFile,
                              of the first byte that differs; TOLVA_NO_OFFSET when none */
    char finalText[512];   /* the job's last status text */
    /* ---- version 2 ---- */
    DWORD jobSerial;       /* the job's serial, as WaitForJobEnd gives it when it starts */
    BYTE failedCommand;    /* the device command that failed the job (its byte 1: 0x72 a
                              block write, 0x71 a block read, 0x60 the start, 0x62 the area
                              selection, ...); 0 when none */
    BYTE failureKind;      /* how it failed: TOLVA_FAILURE_... */
    BYTE reserved[2];      /* 0 */
    DWORD bytesExpected;   /* TOLVA_FAILURE_SHORT, TOLVA_FAILURE_ANSWER: what it had to move */
    DWORD bytesMoved;      /* and what it moved */
} TOLVA_JOB_REPORT;

#define TOLVA_FAILURE_NONE    0 /* no device command failed the job */
#define TOLVA_FAILURE_REQUEST 1 /* the pass-through request failed: errorCode (121: it ran
                                   out its time-out, the status and sense then as the
                                   device answered, if it did) */
#define TOLVA_FAILURE_STATUS  2 /* a SCSI status other than GOOD: scsiStatus and sense */
#define TOLVA_FAILURE_SHORT   3 /* a block command moved other than its share */
#define TOLVA_FAILURE_ANSWER  4 /* a short command's answer did not pass its test */

/* The size of the first version of the report, which ended with finalText. */
#define TOLVA_JOB_REPORT_V1_SIZE 836u

/* Fills `report` with the last ended job's report: the fields of the largest version that
 * fits in cbSize bytes (this one, or the first); cbSize is left as the caller set it. Returns 0; 1
 * (nothing written) for a null pointer, a cbSize below TOLVA_JOB_REPORT_V1_SIZE, or when
 * no job has ended. */
int __stdcall GetJobReport(TOLVA_JOB_REPORT* report);

#define TOLVA_JOB_ENDED   0 /* WaitForJobEnd: no job of the kind runs */
#define TOLVA_JOB_RUNNING 1 /* WaitForJobEnd: the job still runs at the end of the wait */

/* Waits up to `milliseconds` (0: only asks; INFINITE: without a limit) until no job of
 * `jobKind` (TOLVA_JOB_DEVICE or TOLVA_JOB_DISK) runs: from the call that starts it until
 * its worker has ended, after its last message and any box it shows. Messages sent to the
 * calling thread's windows are served while it waits; posted ones stay queued. Asked from
 * inside a modal run (the thread whose call started the job), it returns at once. When
 * `serial` is not null it receives the serial of the last job of that kind that started
 * (each job of either kind takes the next number from 1; 0 when none has started), so a
 * host that reads it before and after a call of Write learns whether that call started
 * a job, and matches the report's jobSerial with it. Returns TOLVA_JOB_ENDED or
 * TOLVA_JOB_RUNNING; -1 (nothing written) for another kind. */
int __stdcall WaitForJobEnd(int jobKind, DWORD milliseconds, DWORD* serial);

typedef int(__stdcall* PFN_SELECTDEVICEDRIVE)(int);
typedef int(__stdcall* PFN_LISTDEVICES)(char*, int);
typedef int(__stdcall* PFN_SETHOSTOPTIONS)(unsigned int);
typedef int(__stdcall* PFN_GETJOBREPORT)(TOLVA_JOB_REPORT*);
typedef int(__stdcall* PFN_WAITFORJOBEND)(int, DWORD, DWORD*);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAWRITER_H */
