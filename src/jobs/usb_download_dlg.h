// C_USBDownloadDlg: the device job. SetupJob stores one call of Write or
// WriteSysDiskOnly; the worker runs the mode's steps through TransferFile: boot loader
// into device memory, writer file into area 0, system images into area 1 (written,
// read back into files, or compared).
#pragma once
#include "TolvaWriter.h"
#include "core/device_plan.h"
#include "core/job_modes.h"
#include "device/usb_cmd.h"
#include "jobs/progress_dlg.h"

// The modes and flags hosts pass are the public header's; the core's plan reads the same.
static_assert(MODE_WRITE == core::OPERATION_WRITE && MODE_UPLOAD == core::OPERATION_UPLOAD &&
              MODE_VERIFY == core::OPERATION_VERIFY && MODE_LOAD_UPLOAD == core::OPERATION_LOAD_UPLOAD);
static_assert(MODE_HAS_BASE == core::MODE_BASE_GIVEN);
static_assert(FLAG_STORAGE_TYPE_MASK == core::STORAGE_TYPE_MASK && FLAG_ERASE == core::ERASE_FLAG);

using core::STEP_SYSIMAGE1;
using core::STEP_SYSIMAGE2;
using core::STEP_UBP;
using core::STEP_WRITER;

class C_JobFile;
namespace core {
class TransferBuffers;
}
using core::DeviceJobTexts;

// One block of a transfer step at the device: `length` bytes at `address` (bytes in step
// 0, sectors after it), the `index`-th full block or the file's last one.
struct DeviceBlock {
    DWORD address;
    DWORD length;
    DWORD index;
    bool last;
};

class C_USBDownloadDlg : public C_ProgressDlg {
public:
    C_USBDownloadDlg() = default;
    ~C_USBDownloadDlg() override = default;

    // Stores the thirteen arguments of Write; always returns 1.
    int SetupJob(unsigned int flags, const char* ubpFile, const char* writerFile, const char* sysImage1File,
                 int sysImage1Sectors, const char* sysImage2File, int sysImage2Sectors, unsigned int sysDiskBase,
                 HWND hNotifyWnd, int mode, unsigned int diskOffset, unsigned int ubpAddress, int modal);

    // One step of the job (STEP_UBP .. STEP_SYSIMAGE2) in its operation's direction;
    // `nAddress` is a byte address in step 0 and a sector in steps 1 to 3, `nAreaBase`
    // the base sector of area 1 for step 2. Returns 1 when the step succeeded.
    int TransferFile(const char* path, int step, int bRunAfter, DWORD nAddress, DWORD nAreaBase);

    // The device command that failed the job's last failed device operation, with the
    // device's status and sense data; none when the job failed for another reason.
    const C_USBFailure& LastDeviceFailure() const { return m_usbCmd.LastFailure(); }

protected:
    DWORD DownloadThread() override;

private:
    // What the plan is made from: the job's arguments as SetupJob stored them.
    core::DeviceJobSetup PlanSetup() const;
    // The operation that step `step` runs: the loading steps are writes, whichever
    // operation follows them.
    int StepOperation(int step) const;
    // The plan's loading steps, in order; false when one failed.
    bool RunLoadingSteps(const core::DevicePlan& plan);
    // The plan's image steps, in order; 1 when every one succeeded.
    int RunImageSteps(const core::DevicePlan& plan);
    // The second image, behind the first as far as the first one turned out to reach.
    int TransferSecondImage(const core::PlanStep& step);

    // The step itself, with `file` as its host-side file.
    int TransferStep(C_JobFile& file, const char* path, int step, int bRunAfter, DWORD nAddress, DWORD nAreaBase);
    // Records a failed step in the job's report: its file, the code of its failing call
    // (`fileError` from the file, else the device request's) and a failing command's
    // SCSI status and sense data.
    void RecordStepFailure(int step, const char* path, DWORD fileError);
    // Whether a block read back equals the file's; where it first differs is kept.
    bool SameBlock(const BYTE* fromFile, const BYTE* fromDevice, DWORD length);
    // A block `done` bytes into the file failed: records where it differed, if it did;
    // false, for the caller to return.
    bool BlockFailedAt(DWORD done);

    // The pieces of TransferStep, in the order in which a step runs them.
    int VerifyWithoutFile(const char* path);
    const char* StepRefusal(const C_JobFile& file, int step, DWORD nAddress, DWORD total) const;
    DWORD StepLength(const C_JobFile& file, int step) const;
    void OpenOutput(C_JobFile& file, int step);
    // Opens the step's device and prepares its area; true when the blocks may follow.
    bool OpenAndPrepare(const DeviceJobTexts& texts, int step, DWORD total, DWORD nAddress, DWORD nAreaBase);
    // Moves the file's full blocks, then its last one, with progress after each.
    bool MoveBlocks(const DeviceJobTexts& texts, core::TransferBuffers& buffers, C_JobFile& file, int step,
                    DWORD nAddress, DWORD total);
    // The job's rule for each block of a step, for the block mover.
    class StepRule;
    // Steps 0 and 1: looks for the device; false only when a cancel request stops it.
    bool OpenDevice(int step);
    // Reports the device missing, unless the job is cancelled; true when it did.
    bool ReportMissingDevice();
    void AnnounceTransfer(const DeviceJobTexts& texts, DWORD total);
    // Steps 1 and 2: selects the step's area; false (reported) when that fails.
    bool SelectStepArea(const DeviceJobTexts& texts, int step, DWORD nAddress, DWORD nAreaBase);
    // The device check of steps 1 to 3 and the erase of a writing step 2, which run even
    // when the step has already failed; false when the erase failed (reported).
    bool PrepareAreaWhateverTheResult(int step);
    // Moves one block, a full one or the file's last, in the job's direction; a failure
    // is reported, or not, by the mode's rule for that block. True when it moved.
    bool MoveBlock(const DeviceJobTexts& texts, core::TransferBuffers& buffers, C_JobFile& file, int step,
                   const DeviceBlock& block);
    // How a block ended: moved, failed without a text, or failed with the block text.
    enum class BlockEnd { Moved, Quiet, Failed };
    BlockEnd WriteBlock(core::TransferBuffers& buffers, C_JobFile& file, const DeviceBlock& block);
    BlockEnd VerifyBlock(core::TransferBuffers& buffers, C_JobFile& file, const DeviceBlock& block);
    BlockEnd UploadBlock(core::TransferBuffers& buffers, C_JobFile& file, int step, const DeviceBlock& block);
    void ApplyPartitionEnd(int step, const BYTE* block, DWORD index);
    void ReportBlockFailure(const DeviceJobTexts& texts);
    int CloseStep(const DeviceJobTexts& texts, int step, int result, int bRunAfter, DWORD nAddress);

    // The worker's ends of a job.
    void EndWithSuccess();
    void EndWithFailure();
    // Ends the job's report as a failure (or a cancel); returns the mode's text for it.
    const char* PublishFailure();

public:
    CString m_strUbpPath;
    CString m_strWriterPath;
    CString m_strSysImage2;
    CString m_strSysImage1;
    int m_nSysImage2Sectors = 0;
    int m_nSysImage1Sectors = 0;
    int m_nStorageType = 1;
    C_USBCmd m_usbCmd;
    int m_nMode = MODE_WRITE;
    DWORD m_nDiskOffset = 0;
    // Below 0 while the channel holds no device: a job that uses the device an earlier
    // one opened (modes 2 and 3) must see "none" before any job has opened it.
    int m_nDriveIndex = -1;
    int m_bErase = 0;
    DWORD m_nUbpAddress = 0xFFE7A000;  // the device's default load address
    CString m_strUpload2File;
    CString m_strUpload1File;
    int m_bLoadSteps = 0;
    DWORD m_nSysDiskBase = 0;

private:
    static constexpr DWORD NO_DIFFERENCE = 0xFFFFFFFF;
    // Where the step's last compared block first differed from its file, within the block.
    DWORD m_nBlockDifference = NO_DIFFERENCE;
};
