#include "jobs/usb_disk_download_dlg.h"

#include <cstring>

#include "core/block_mover.h"
#include "core/transfer_buffers.h"
#include "device/storage_units.h"
#include "jobs/compare_blocks.h"
#include "jobs/status_protocol.h"
#include "support/cu_path.h"
#include "support/file_length.h"
#include "support/message_box.h"

namespace {

constexpr DWORD BLOCK_SECTORS = TRANSFER_BLOCK_SIZE / SECTOR_SIZE;

constexpr char DISK_CAPTION[] = "Downloading file...";
constexpr char DISK_INIT_FAIL[] = "USB initialize fail!!!";
constexpr char DISK_OPEN_FAIL[] = "USB disk open failed.";
constexpr char DISK_WAIT_FORMAT[] = "Wait USB disk to download %s ...";
constexpr char DISK_BLOCK_FAIL_MODAL[] = "USB device write fail.";
constexpr char DISK_BLOCK_FAIL[] = "USB disk write fail.";
constexpr char DISK_SUCCESS[] = "Write success.";
constexpr char DISK_FAIL[] = "Write fail.";
constexpr char DISK_CANCEL[] = "Write cancel.";

C_CUString FileNameOf(const char* path)
{
    C_CUPath parts;
    parts.SetPath(path);
    return parts.GetFileName();
}

}  // namespace

// The storage media type, the boot loader and writer names and the two reserved
// arguments are accepted and play no part in this job.
int C_USBDiskDownloadDlg::SetupJob(const char* diskName, unsigned int, const char*, const char*,
                                   const char* image1Path, int image2Offset, const char* image2Path, int image2Length,
                                   const char* image3Path, HWND hNotifyWnd, int, int, int modal)
{
    m_nResult = 1;
    m_bCancel = 0;
    m_report.Begin(TOLVA_JOB_DISK, JobSerial());
    m_strDiskName = diskName;
    m_bModal = modal;
    m_strImage2 = image2Path;
    m_strImage1 = image1Path;
    m_strImage3 = image3Path;
    m_nImage2Length = static_cast<DWORD>(image2Length);
    m_nImage2Offset = static_cast<DWORD>(image2Offset);
    core::DiskJobSetup setup;
    setup.image1 = m_strImage1.GetString();
    setup.image2 = m_strImage2.GetString();
    setup.image3 = m_strImage3.GetString();
    setup.image2Offset = m_nImage2Offset;
    setup.image2Length = m_nImage2Length;
    setup.image3Length = image3Path ? GetFileLength(image3Path) : -1;
    m_plan = core::PlanDiskJob(setup);
    m_hNotifyWnd = hNotifyWnd;
    if (m_diskCmd.LoadDiskLib())
        return 1;
    m_report.Fail(TOLVA_NO_STEP, nullptr, GetLastError());
    m_report.Publish(1, false, DISK_INIT_FAIL);
    if (m_bModal)
        ShowMessageBox(m_hNotifyWnd, DISK_INIT_FAIL, "Error", MB_ICONERROR);
    else
        // Posted once, from the call itself: waiting here for the host's queue could wait
        // on the very thread that empties it. The report holds the end as well.
        PostStatusToHost(m_hNotifyWnd, DISK_INIT_FAIL, STATUS_FAILED);
    return 0;
}

DWORD C_USBDiskDownloadDlg::DownloadThread()
{
    bool ok = OpenAndCheckSize();
    m_nImageStep = 0;
    // A cancel keeps the images after the first off the disk.
    for (const core::PlanStep& image : m_plan.steps) {
        if (!ok || (image.step != 0 && m_bCancel))
            break;
        m_nImageStep = image.step;
        ok = WriteImageFile(image.file.c_str(), image.address, NO_LIMIT);
    }
    Finish(ok && !m_bCancel);
    return 0;
}

void C_USBDiskDownloadDlg::Finish(bool ok)
{
    m_nResult = ok && m_bModal ? 0 : 1;  // a modeless job's outcome is its last message
    const char* text = ok ? DISK_SUCCESS : m_bCancel ? DISK_CANCEL : DISK_FAIL;
    m_report.Publish(ok ? 0 : 1, m_bCancel != 0, text);
    if (m_bModal)
        RequestClose();
    else
        PostLastToHost(text, ok ? STATUS_SUCCEEDED : STATUS_FAILED);
}

void C_USBDiskDownloadDlg::ImageFailed(const char* text, const char* path, DWORD errorCode)
{
    if (m_bCancel)
        return;
    m_report.Fail(m_nImageStep, path, errorCode);
    if (text)
        ReportFailure(text);
}

void C_USBDiskDownloadDlg::ImageDiffers(const char* path, DWORD offset)
{
    if (m_bCancel)
        return;
    m_report.Fail(m_nImageStep, path, 0);
    m_report.Difference(offset);
}

int C_USBDiskDownloadDlg::OpenAndCheckSize()
{
    DiskOpen open = OpenDisk();
    if (open == DiskOpen::Failed) {
        m_report.Fail(TOLVA_NO_STEP, nullptr, m_dwOpenError);
        ReportFailure(DISK_OPEN_FAIL);
    }
    if (open != DiskOpen::Opened)
        return 0;
    int result = CheckSize();
    m_diskCmd.Final();
    return result;
}

int C_USBDiskDownloadDlg::CheckSize()
{
    DWORD size = 0;
    std::optional<uint32_t> known;
    if (m_diskCmd.GetDiskSize(&size))
        known = size;
    const std::string refusal = core::DiskSizeRefusal(m_plan, C_MeasuredFiles(), known);
    if (refusal.empty())
        return 1;
    ReportFailure(refusal.c_str());
    return 0;
}

C_USBDiskDownloadDlg::DiskOpen C_USBDiskDownloadDlg::OpenDisk()
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        if (m_diskCmd.Init(m_strDiskName))
            return DiskOpen::Opened;
        // The library's reason for refusing the disk, read before the wait can change it.
        m_dwOpenError = GetLastError();
        if (m_bCancel)
            return DiskOpen::Cancelled;
        Sleep(OPEN_RETRY_MS);
    }
    return m_bCancel ? DiskOpen::Cancelled : DiskOpen::Failed;
}

int C_USBDiskDownloadDlg::WriteImageFile(const char* path, DWORD startOffset, DWORD maxBytes)
{
    if (m_bModal)
        SetWindowText(DISK_CAPTION);
    C_JobFile file;
    if (!file.OpenForReading(path, SharesReads())) {
        ImageFailed(nullptr, path, file.error());
        return 0;
    }
    unsigned long long length = file.Length();
    if (maxBytes != NO_LIMIT && length > maxBytes)
        length = maxBytes;
    // Checked here as well as before the first file: this file may have grown since, and
    // its sectors must not wrap onto the start of the disk.
    if (!core::DiskStepFits(startOffset, length)) {
        ImageFailed(core::DISK_LAYOUT_TOO_LARGE, path, 0);
        return 0;
    }
    DWORD total = static_cast<DWORD>(length);
    m_report.Progress(m_nImageStep, 0, total);
    bool ok = OpenDiskFor(path, total) && WriteBlocks(file, path, startOffset, total);
    file.Close();  // the file first, then the disk
    m_diskCmd.Final();  // also when the disk never opened
    return ok;
}

bool C_USBDiskDownloadDlg::OpenDiskFor(const char* path, DWORD total)
{
    C_CUString name = FileNameOf(path);
    CString waiting;
    waiting.Format(DISK_WAIT_FORMAT, name.c_str());
    SetStatus(waiting);
    PostProgress(0, total);
    DiskOpen open = OpenDisk();
    if (open == DiskOpen::Failed)
        ImageFailed(DISK_OPEN_FAIL, path, m_dwOpenError);
    if (open != DiskOpen::Opened)
        return false;
    SetStatus(name.c_str());
    PostProgress(0, total);
    return true;
}

// The block mover's view of an image: each block written at its sector, read back and
// compared, and the image's progress in the report and for the host.
class C_USBDiskDownloadDlg::ImageRule final : public core::BlockRule {
public:
    ImageRule(C_USBDiskDownloadDlg& job, C_JobFile& file, const char* path, DWORD startOffset)
        : m_job(job), m_file(file), m_path(path), m_startOffset(startOffset)
    {
    }
    bool Cancelled() const override { return m_job.m_bCancel != 0; }
    bool Move(const core::StepBlock& block, core::TransferBuffers& buffers) override
    {
        BYTE* data = buffers.FileBlock();
        BYTE* readBack = buffers.DeviceBlock();
        if (m_file.Read(data, block.length) != block.length) {
            m_job.ImageFailed(nullptr, m_path, m_file.error());
            return false;
        }
        const DWORD lba = (block.done + m_startOffset) / SECTOR_SIZE;
        DWORD difference = TRANSFER_BLOCK_SIZE;
        const bool written = block.last
                                 ? m_job.WriteLastBlock(lba, block.length, data, readBack, &difference)
                                 : m_job.WriteAndVerify(lba, BLOCK_SECTORS, data, readBack, block.length, &difference);
        if (written)
            return true;
        const bool modalText = m_job.m_bModal && !block.last;
        m_job.BlockFailed(m_path, block.done, difference, modalText ? DISK_BLOCK_FAIL_MODAL : DISK_BLOCK_FAIL);
        return false;
    }
    void Moved(uint32_t done, uint32_t total, bool last) override
    {
        m_job.m_report.Progress(m_job.m_nImageStep, done, total);
        if (last)
            m_job.PostFileDone(total);
        else
            m_job.PostProgress(done, total);
    }

private:
    C_USBDiskDownloadDlg& m_job;
    C_JobFile& m_file;
    const char* m_path;
    const DWORD m_startOffset;
};

bool C_USBDiskDownloadDlg::WriteBlocks(C_JobFile& file, const char* path, DWORD startOffset, DWORD total)
{
    core::TransferBuffers buffers;
    if (!buffers.IsAllocated()) {
        ImageFailed(DISK_BLOCK_FAIL, path, 0);
        return false;
    }
    ImageRule rule(*this, file, path, startOffset);
    return core::MoveBlocks(total, buffers, rule).moved;
}

void C_USBDiskDownloadDlg::BlockFailed(const char* path, DWORD done, DWORD difference, const char* text)
{
    if (difference < TRANSFER_BLOCK_SIZE)
        ImageDiffers(path, done + difference);
    ImageFailed(text, path, 0);
}

bool C_USBDiskDownloadDlg::WriteAndVerify(DWORD lba, DWORD count, BYTE* data, BYTE* readBack, DWORD compareBytes,
                                          DWORD* difference)
{
    *difference = TRANSFER_BLOCK_SIZE;
    if (!m_diskCmd.WriteLba(lba, count, data) || !m_diskCmd.ReadLba(lba, count, readBack))
        return false;
    const DWORD first = FirstDifference(data, readBack, compareBytes);
    if (first == compareBytes)
        return true;
    *difference = first;
    return false;
}

bool C_USBDiskDownloadDlg::WriteLastBlock(DWORD lba, DWORD bytes, BYTE* data, BYTE* readBack, DWORD* difference)
{
    *difference = TRANSFER_BLOCK_SIZE;
    if (bytes == 0)
        return true;  // an empty file: nothing to write
    DWORD count = (bytes + SECTOR_SIZE - 1) / SECTOR_SIZE;
    DWORD used = bytes % SECTOR_SIZE;  // the file's bytes in a partial last sector
    if (used != 0) {
        // Only whole sectors reach the disk: the rest of the last one is read first, so
        // that the disk keeps its own bytes behind the file's end.
        if (!m_diskCmd.ReadLba(lba + count - 1, 1, readBack))
            return false;
        std::memcpy(data + bytes, readBack + used, SECTOR_SIZE - used);
    }
    return WriteAndVerify(lba, count, data, readBack, bytes, difference);
}

void C_USBDiskDownloadDlg::PostFileDone(DWORD total)
{
    if (m_bModal)
        PostProgress(total, total);
    else
        PostPercent(100);
}
