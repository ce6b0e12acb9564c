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

/* Posted to hNotifyWnd by a modeless job: WPARAM points at the library's status text
 * (NUL-terminated, at most 511 characters; the next message overwrites it), LPARAM is
 * a status code below or the progress of the current file, 0 to 100. */
#define WM_DOWNLOAD_STATUS (WM_USER + 292) /* 1316 */

#define STATUS_FAILED    (-1) /* the call was refused, or the job failed or was cancelled */
#define STATUS_SUCCEEDED (-2) /* the job finished successfully */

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

#ifdef __cplusplus
}
#endif

#endif /* TOLVAWRITER_H */
