// C_USBDiskDownloadDlg: the removable-disk job. Up to three image files written through
// USBDisk.dll at fixed byte positions, every 4096-byte block read back and compared.
#pragma once
#include "core/disk_plan.h"
#include "device/usb_disk_cmd.h"
#include "jobs/job_file.h"
#include "jobs/progress_dlg.h"

class C_USBDiskDownloadDlg : public C_ProgressDlg {
public:
    static constexpr DWORD NO_LIMIT = 0xFFFFFFFF;  // WriteImageFile: the whole file

    C_USBDiskDownloadDlg() = default;
    ~C_USBDiskDownloadDlg() override = default;

    // Stores the thirteen arguments of WriteToRemovableDisk and loads the disk library;
    // returns 1 when the job is ready, 0 after reporting "USB initialize fail!!!".
    int SetupJob(const char* diskName, unsigned int flags, const char* ubpFile, const char* writerFile,
                 const char* image1Path, int image2Offset, const char* image2Path, int image2Length,
                 const char* image3Path, HWND hNotifyWnd, int reserved11, int reserved12, int modal);

    // Opens the disk and checks that the layout fits it; 1 when it does, else 0 after
    // reporting why (nothing when cancelled). The disk is closed again.
    int OpenAndCheckSize();
    // Writes one file from the disk byte `startOffset` on (from the sector holding it),
    // every block read back and compared; 1 when all of it was written and verified.
    int WriteImageFile(const char* path, DWORD startOffset, DWORD maxBytes);

protected:
    DWORD DownloadThread() override;

private:
    enum class DiskOpen { Opened, Cancelled, Failed };

    // Up to 20 attempts of Init, a second apart, stopping at once on a cancel request.
    DiskOpen OpenDisk();
    // The size check proper, on the open disk.
    int CheckSize();
    // The waiting text, the disk opened, then the file's name: each with progress 0.
    bool OpenDiskFor(const char* path, DWORD total);
    // The file's blocks from the disk byte `startOffset` on, through the block mover.
    bool WriteBlocks(C_JobFile& file, const char* path, DWORD startOffset, DWORD total);
    // The job's rule for each block of an image, for the block mover.
    class ImageRule;
    // Writes `count` sectors at `lba` from `data`, reads them back into `readBack` and
    // compares the first `compareBytes`; where they differ goes to `difference` (4096
    // when no comparison found a difference).
    bool WriteAndVerify(DWORD lba, DWORD count, BYTE* data, BYTE* readBack, DWORD compareBytes, DWORD* difference);
    // The last block of `bytes` (at most 4096) at `lba`: a partial last sector is
    // completed with the disk's own bytes behind the file's end, so that they survive.
    bool WriteLastBlock(DWORD lba, DWORD bytes, BYTE* data, BYTE* readBack, DWORD* difference);
    // A block `done` bytes into the file failed: reports `text` and records the failure,
    // with the file offset of a `difference` within the block when there is one.
    void BlockFailed(const char* path, DWORD done, DWORD difference, const char* text);
    // The file's end: progress 100 for the host (an empty file too), or (total, total).
    void PostFileDone(DWORD total);
    // The job's last messages: the result, the final text or the closing request.
    void Finish(bool ok);
    // Reports `text` unless a cancel ends the image, and records it as the image's
    // failure with the code of its failing call.
    void ImageFailed(const char* text, const char* path, DWORD errorCode);
    // A comparison found data on the disk that differ from the file's at `offset`.
    void ImageDiffers(const char* path, DWORD offset);

public:
    CString m_strDiskName;
    CString m_strImage2;  // empty: no second image
    CString m_strImage1;
    CString m_strImage3;  // empty: no third image
    DWORD m_nImage2Length = 0;
    DWORD m_nImage2Offset = 0;
    core::DiskPlan m_plan;  // where the images go, and the disk size they need
    C_USBDiskCmd m_diskCmd;
    int m_nImageStep = 0;  // 0 to 2: the image WriteImageFile writes, for the report
    DWORD m_dwOpenError = 0;  // the system's code after the last Init that failed
};
