// The device job's transfer step: one file moved to, from or against the device in
// blocks of 4096 bytes, with the opening of the device, the preparation of its area,
// progress after every block, the failure texts and the closing of the step.
#include <cstring>

#include "core/block_mover.h"
#include "core/device_layout.h"
#include "core/transfer_buffers.h"
#include "core/device_texts.h"
#include "device/storage_units.h"
#include "jobs/compare_blocks.h"
#include "jobs/job_file.h"
#include "jobs/usb_download_dlg.h"
#include "support/cu_path.h"

namespace {

constexpr DWORD ERASE_SETTLE_MS = 1000;
// The first partition entry of a master boot record: its start sector and its count.
constexpr size_t MBR_FIRST_START = 0x1C6;
constexpr size_t MBR_FIRST_COUNT = 0x1CA;
// On storage type 1 the record sits in the image's second block, 32 sectors behind
// the area the partition's numbers count from.
constexpr DWORD TYPE1_PARTITION_SHIFT = 32;
// Bytes sent behind the end of a last block up to the channel's whole 2048-byte unit.
constexpr BYTE LAST_BLOCK_FILL = 0x00;

DWORD ReadLe32(const BYTE* bytes)
{
    return DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
}

// Step 0 addresses the device's memory in bytes, the other steps their area in sectors.
DWORD BlockAddress(int step, DWORD first, DWORD done)
{
    return step == STEP_UBP ? first + done : first + done / SECTOR_SIZE;
}

bool IsUpload(int mode) { return mode == MODE_UPLOAD || mode == MODE_LOAD_UPLOAD; }

CString WaitingText(const DeviceJobTexts& texts, const char* path)
{
    C_CUPath split;
    split.SetPath(path);
    CString text;
    text.Format(texts.waiting, split.GetFileName().c_str());
    return text;
}

}  // namespace

int C_USBDownloadDlg::StepOperation(int step) const { return step < STEP_SYSIMAGE1 ? MODE_WRITE : m_nMode; }

int C_USBDownloadDlg::TransferFile(const char* path, int step, int bRunAfter, DWORD nAddress, DWORD nAreaBase)
{
    C_JobFile file;
    m_nBlockDifference = NO_DIFFERENCE;
    const int result = TransferStep(file, path, step, bRunAfter, nAddress, nAreaBase);
    if (result == 0)
        RecordStepFailure(step, path, file.error());
    return result;
}

int C_USBDownloadDlg::TransferStep(C_JobFile& file, const char* path, int step, int bRunAfter, DWORD nAddress,
                                   DWORD nAreaBase)
{
    const int operation = StepOperation(step);
    const DeviceJobTexts* texts = core::TextsForMode(operation);
    if (!texts)
        return 0;
    if (m_bModal && texts->caption)
        SetWindowText(texts->caption);

    if (operation != MODE_LOAD_UPLOAD && !file.OpenForReading(path, SharesReads())) {
        if (operation == MODE_WRITE)
            return 0;
        if (operation == MODE_VERIFY)
            return VerifyWithoutFile(path);
    }
    const DWORD total = StepLength(file, step);
    if (const char* refusal = StepRefusal(file, step, nAddress, total)) {
        // Checked before the job started too; a file may have grown since.
        if (!m_bCancel)
            ReportFailure(refusal);
        return 0;
    }
    OpenOutput(file, step);
    core::TransferBuffers buffers;
    m_report.Progress(step, 0, total);

    SetStatus(WaitingText(*texts, path));
    PostProgress(0, total);
    const bool moved = OpenAndPrepare(*texts, step, total, nAddress, nAreaBase) &&
                       MoveBlocks(*texts, buffers, file, step, nAddress, total);
    file.Close();
    return CloseStep(*texts, step, moved ? 1 : 0, bRunAfter, nAddress);
}

bool C_USBDownloadDlg::OpenAndPrepare(const DeviceJobTexts& texts, int step, DWORD total, DWORD nAddress,
                                      DWORD nAreaBase)
{
    // The search gives up early only on a cancel request; a device still missing after
    // it is reported here, and so is one that an earlier step did not leave open.
    bool going = (step != STEP_UBP && step != STEP_WRITER) || OpenDevice(step);
    if (ReportMissingDevice())
        going = false;
    else if (going)
        AnnounceTransfer(texts, total);
    // Only a step still going selects its area, and a refused selection ends it there.
    // Otherwise the area is prepared, whether the step is still going or not.
    if (going && !SelectStepArea(texts, step, nAddress, nAreaBase))
        return false;
    return PrepareAreaWhateverTheResult(step) && going;
}

// The block mover's view of a step: each block at its device address, moved by the
// mode's rule, and the step's progress in the report and for the host.
class C_USBDownloadDlg::StepRule final : public core::BlockRule {
public:
    StepRule(C_USBDownloadDlg& job, const DeviceJobTexts& texts, C_JobFile& file, int step, DWORD first)
        : m_job(job), m_texts(texts), m_file(file), m_step(step), m_first(first)
    {
    }
    bool Cancelled() const override { return m_job.m_bCancel != 0; }
    bool Move(const core::StepBlock& block, core::TransferBuffers& buffers) override
    {
        const DeviceBlock at = {BlockAddress(m_step, m_first, block.done), block.length, block.index, block.last};
        return m_job.MoveBlock(m_texts, buffers, m_file, m_step, at);
    }
    void Moved(uint32_t done, uint32_t total, bool) override
    {
        m_job.m_report.Progress(m_step, done, total);
        m_job.PostProgress(done, total);
    }

private:
    C_USBDownloadDlg& m_job;
    const DeviceJobTexts& m_texts;
    C_JobFile& m_file;
    const int m_step;
    const DWORD m_first;
};

bool C_USBDownloadDlg::MoveBlocks(const DeviceJobTexts& texts, core::TransferBuffers& buffers, C_JobFile& file,
                                  int step, DWORD nAddress, DWORD total)
{
    if (!buffers.IsAllocated()) {
        ReportBlockFailure(texts);
        return false;
    }
    StepRule rule(*this, texts, file, step, nAddress);
    const core::BlockRun run = core::MoveBlocks(total, buffers, rule);
    return run.moved || BlockFailedAt(run.done);
}

bool C_USBDownloadDlg::BlockFailedAt(DWORD done)
{
    if (m_nBlockDifference != NO_DIFFERENCE && !m_bCancel)
        m_report.Difference(done + m_nBlockDifference);
    return false;
}

bool C_USBDownloadDlg::SameBlock(const BYTE* fromFile, const BYTE* fromDevice, DWORD length)
{
    const DWORD difference = FirstDifference(fromFile, fromDevice, length);
    if (difference == length)
        return true;
    m_nBlockDifference = difference;
    return false;
}

void C_USBDownloadDlg::RecordStepFailure(int step, const char* path, DWORD fileError)
{
    // A cancelled step did not fail: the report says the job was cancelled.
    if (m_bCancel)
        return;
    core::ReportStepFailure(m_report.report(), step, path, fileError, m_usbCmd.LastFailure());
}

int C_USBDownloadDlg::VerifyWithoutFile(const char* path)
{
    // An image left out is not compared; one that is named but cannot be read fails
    // the verification rather than passing it unchecked.
    if (!path || !*path)
        return 1;
    ReportFailure(core::VERIFY_FILE_OPEN_FAILED);
    return 0;
}

const char* C_USBDownloadDlg::StepRefusal(const C_JobFile& file, int step, DWORD nAddress, DWORD total) const
{
    if (file.Length() > core::LARGEST_STEP_BYTES)
        return core::FILE_4GB_OR_MORE;
    return core::StepFitsAddresses(step, nAddress, total) ? nullptr : core::LAYOUT_BEYOND_32_BITS;
}

DWORD C_USBDownloadDlg::StepLength(const C_JobFile& file, int step) const
{
    const DWORD fileLength = static_cast<DWORD>(file.Length());  // longer files are refused
    if (!IsUpload(StepOperation(step)))
        return fileLength;
    // The source file of an upload only gives the length; without it (always in mode 18)
    // the setup's sector counts do.
    return file.IsOpen() ? fileLength
                         : core::SectorBytes(step == STEP_SYSIMAGE1 ? m_nSysImage1Sectors : m_nSysImage2Sectors);
}

void C_USBDownloadDlg::OpenOutput(C_JobFile& file, int step)
{
    if (IsUpload(StepOperation(step)))
        file.CreateForWriting(step == STEP_SYSIMAGE1 ? m_strUpload1File : m_strUpload2File);
}

bool C_USBDownloadDlg::OpenDevice(int step)
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        m_nDriveIndex = step == STEP_UBP ? m_usbCmd.FindDevice() : m_usbCmd.ReopenDevice();
        if (m_nDriveIndex >= 0)
            return true;
        if (m_bCancel)
            return false;
        Sleep(OPEN_RETRY_MS);
    }
    return true;  // the device check that follows reports the missing device
}

bool C_USBDownloadDlg::ReportMissingDevice()
{
    if (m_bCancel || m_nDriveIndex >= 0)
        return false;
    ReportFailure(core::DEVICE_OPEN_FAILED);
    return true;
}

void C_USBDownloadDlg::AnnounceTransfer(const DeviceJobTexts& texts, DWORD total)
{
    SetStatus(texts.transfer);
    PostProgress(0, total);
}

// A selection that fails or is refused leaves the device in whatever area (or memory)
// it had: the step fails before a block could land there.
bool C_USBDownloadDlg::SelectStepArea(const DeviceJobTexts& texts, int step, DWORD nAddress, DWORD nAreaBase)
{
    if (step != STEP_WRITER && step != STEP_SYSIMAGE1)
        return true;  // step 0 writes into memory; step 3 stays in the area step 2 selected
    if (m_usbCmd.SelectArea(step == STEP_WRITER ? core::AREA_LOADER : core::AREA_SYSTEM,
                            step == STEP_WRITER ? nAddress : nAreaBase))
        return true;
    ReportBlockFailure(texts);
    return false;
}

bool C_USBDownloadDlg::PrepareAreaWhateverTheResult(int step)
{
    if (step == STEP_UBP)
        return true;
    m_usbCmd.CheckDevice();
    if (step != STEP_SYSIMAGE1 || StepOperation(step) != MODE_WRITE || m_bErase != 1)
        return true;
    // The erase runs, and reports, even for a step that has already failed.
    const bool erased = m_usbCmd.EraseFlash();
    if (!erased)
        ReportFailure(core::ERASE_FAILED);
    WaitTickCount(ERASE_SETTLE_MS);
    return erased;
}

bool C_USBDownloadDlg::MoveBlock(const DeviceJobTexts& texts, core::TransferBuffers& buffers, C_JobFile& file,
                                 int step, const DeviceBlock& block)
{
    BlockEnd end = BlockEnd::Moved;
    const int operation = StepOperation(step);
    if (operation == MODE_WRITE)
        end = WriteBlock(buffers, file, block);
    else if (operation == MODE_VERIFY)
        end = VerifyBlock(buffers, file, block);
    else
        end = UploadBlock(buffers, file, step, block);
    if (end == BlockEnd::Failed)
        ReportBlockFailure(texts);
    return end == BlockEnd::Moved;
}

// A file shorter than the step expected ends it quietly, here and in VerifyBlock.
C_USBDownloadDlg::BlockEnd C_USBDownloadDlg::WriteBlock(core::TransferBuffers& buffers, C_JobFile& file,
                                                        const DeviceBlock& block)
{
    BYTE* data = buffers.FileBlock();
    if (file.Read(data, block.length) != block.length)
        return BlockEnd::Quiet;
    // The channel sends whole 2048-byte units: what follows the file in a last block is a
    // fixed fill, never the previous block's bytes.
    std::memset(data + block.length, LAST_BLOCK_FILL, TRANSFER_BLOCK_SIZE - block.length);
    DWORD moved = 0;
    const bool written = m_usbCmd.WriteBlocks(data, block.length, block.address, &moved);
    return written && moved == block.length ? BlockEnd::Moved : BlockEnd::Failed;
}

C_USBDownloadDlg::BlockEnd C_USBDownloadDlg::VerifyBlock(core::TransferBuffers& buffers, C_JobFile& file,
                                                         const DeviceBlock& block)
{
    BYTE* fromFile = buffers.FileBlock();
    BYTE* fromDevice = buffers.DeviceBlock();
    if (file.Read(fromFile, block.length) != block.length)
        return BlockEnd::Quiet;
    DWORD moved = 0;
    // Only what the device really returned is compared.
    if (!m_usbCmd.ReadBlocks(fromDevice, block.length, block.address, &moved) || moved != block.length)
        return BlockEnd::Failed;
    if (SameBlock(fromFile, fromDevice, block.length))
        return BlockEnd::Moved;
    // A difference in a full block ends the step quietly; in the last one it is reported.
    return block.last ? BlockEnd::Failed : BlockEnd::Quiet;
}

C_USBDownloadDlg::BlockEnd C_USBDownloadDlg::UploadBlock(core::TransferBuffers& buffers, C_JobFile& file, int step,
                                                         const DeviceBlock& block)
{
    BYTE* fromDevice = buffers.DeviceBlock();
    DWORD moved = 0;
    if (!m_usbCmd.ReadBlocks(fromDevice, block.length, block.address, &moved)) {
        // A lost request ends a full block's step quietly; a block the device answered
        // short or with a failure status is reported, as a short count always was, and
        // the last block reports every failure.
        const bool lost = m_usbCmd.LastFailure().fault == DeviceFault::Request;
        return lost && !block.last ? BlockEnd::Quiet : BlockEnd::Failed;
    }
    if (moved != block.length)
        return BlockEnd::Failed;
    if (!block.last)
        ApplyPartitionEnd(step, fromDevice, block.index);  // full blocks only
    return file.Write(fromDevice, block.length) == block.length ? BlockEnd::Moved : BlockEnd::Failed;
}

void C_USBDownloadDlg::ApplyPartitionEnd(int step, const BYTE* block, DWORD index)
{
    // Mode 18 reads the first image back as far as the setup said; where its first
    // partition ends is where the second image begins.
    if (m_bLoadSteps != 1 || step != STEP_SYSIMAGE1)
        return;
    bool type0Record = m_nStorageType == 0 && index == 0;
    bool type1Record = m_nStorageType == 1 && index == 1;
    if (!type0Record && !type1Record)
        return;
    unsigned long long end =
        static_cast<unsigned long long>(ReadLe32(block + MBR_FIRST_START)) + ReadLe32(block + MBR_FIRST_COUNT);
    if (type1Record)
        end += TYPE1_PARTITION_SHIFT;
    // A partition that ends beyond the 32-bit sectors puts the second image on the last
    // sector, where no image fits: its step is refused instead of wrapping to sector 0.
    // The count keeps its 32 bits in the setup's int, as the call's own counts do.
    const uint64_t sectors = end > core::LAST_SECTOR ? core::LAST_SECTOR : end;
    m_nSysImage1Sectors = static_cast<int>(static_cast<uint32_t>(sectors));
}

void C_USBDownloadDlg::ReportBlockFailure(const DeviceJobTexts& texts)
{
    // A cancelled step fails quietly: the job's end tells the cancel.
    if (!m_bCancel)
        ReportFailure(texts.blockFailure);
}

int C_USBDownloadDlg::CloseStep(const DeviceJobTexts& texts, int step, int result, int bRunAfter, DWORD nAddress)
{
    if (step != STEP_UBP) {
        m_usbCmd.EndTransfer();
        return result;
    }
    if (result == 1 && bRunAfter) {
        // The chip may leave the bus as it starts the boot loader and take the request
        // with it: the search that follows decides. A refused start, a start address not
        // taken, or a start that ran out its time-out leaves the device in its loader,
        // and the step fails.
        if (m_usbCmd.RunProgram(0, 0, nAddress) || m_usbCmd.RunRequestLost())
            return 1;
        ReportBlockFailure(texts);
        result = 0;
    }
    m_usbCmd.CloseDevice();
    m_nDriveIndex = -1;
    return result;
}
