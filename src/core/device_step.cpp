// The device job's transfer step: one file moved to, from or against the device in
// blocks of 4096 bytes, with the opening of the device, the preparation of its area,
// progress after every block, the failure texts and the closing of the step.
#include <cstring>

#include "core/block_mover.h"
#include "core/block_path.h"
#include "core/compare_blocks.h"
#include "core/device_layout.h"
#include "core/device_runner.h"
#include "core/partition_end.h"
#include "core/step_texts.h"
#include "core/storage_units.h"
#include "core/transfer_buffers.h"

namespace core {

namespace {

// Bytes sent behind the end of a last block up to the channel's whole 2048-byte unit.
constexpr uint8_t LAST_BLOCK_FILL = 0x00;

// Step 0 addresses the device's memory in bytes, the other steps their area in sectors.
uint32_t BlockAddress(int step, uint32_t first, uint32_t done)
{
    return step == STEP_UBP ? first + done : first + done / SECTOR_SIZE;
}

// The boot loader and writer steps look for the device themselves; the image steps use
// it as the job found it.
bool OpensDevice(int step) { return step == STEP_UBP || step == STEP_WRITER; }

}  // namespace

// The block mover's view of a step: each block at its device address, moved by the
// direction's rule, and the step's progress in the report and for the host.
class DeviceJobRunner::BlockRule final : public core::BlockRule {
public:
    BlockRule(DeviceJobRunner& job, const PlanStep& step, uint32_t first, StepResult& result)
        : m_job(job), m_step(step), m_first(first), m_result(result)
    {
    }
    bool Cancelled() const override;
    bool Move(const StepBlock& block, TransferBuffers& buffers) override;
    void Moved(uint32_t done, uint32_t total, bool last) override;
    // Where the failed block first differed from its file, within the block.
    uint32_t difference() const { return m_difference; }

private:
    // How a block ended: moved, failed without a text, or failed with the block text.
    enum class End { Moved, Quiet, Failed };

    End MoveBlock(const StepBlock& block, TransferBuffers& buffers, uint32_t address);
    End WriteBlock(const StepBlock& block, TransferBuffers& buffers, uint32_t address);
    End VerifyBlock(const StepBlock& block, TransferBuffers& buffers, uint32_t address);
    End UploadBlock(const StepBlock& block, TransferBuffers& buffers, uint32_t address);
    End Outcome(const DeviceResult& operation, const StepBlock& block);
    void ApplyPartitionEnd(const uint8_t* block, uint32_t index);

    DeviceJobRunner& m_job;
    const PlanStep& m_step;
    const uint32_t m_first;
    StepResult& m_result;
    uint32_t m_difference = NO_OFFSET;
};

TOLVA_BLOCK_PATH bool DeviceJobRunner::BlockRule::Cancelled() const { return m_job.m_control.Cancelled(); }

TOLVA_BLOCK_PATH bool DeviceJobRunner::BlockRule::Move(const StepBlock& block, TransferBuffers& buffers)
{
    const End end = MoveBlock(block, buffers, BlockAddress(m_step.step, m_first, block.done));
    if (end == End::Failed)
        m_job.ReportBlockFailure(*m_step.texts);
    return end == End::Moved;
}

TOLVA_BLOCK_PATH void DeviceJobRunner::BlockRule::Moved(uint32_t done, uint32_t total, bool)
{
    m_result.moved = done;
    m_job.m_report.Progress(m_step.step, done, total);
    m_job.m_notifier.Progress(done, total);
}

TOLVA_BLOCK_PATH DeviceJobRunner::BlockRule::End DeviceJobRunner::BlockRule::MoveBlock(const StepBlock& block,
                                                                                      TransferBuffers& buffers,
                                                                                      uint32_t address)
{
    switch (m_step.direction) {
    case Direction::Write:
        return WriteBlock(block, buffers, address);
    case Direction::Compare:
        return VerifyBlock(block, buffers, address);
    case Direction::Read:
        return UploadBlock(block, buffers, address);
    }
    return End::Failed;
}

// A file shorter than the step expected ends it quietly, here and in VerifyBlock.
TOLVA_BLOCK_PATH DeviceJobRunner::BlockRule::End DeviceJobRunner::BlockRule::WriteBlock(const StepBlock& block,
                                                                                       TransferBuffers& buffers,
                                                                                       uint32_t address)
{
    uint8_t* data = buffers.FileBlock();
    if (m_job.m_reader.Read(data, block.length) != block.length)
        return End::Quiet;
    // The channel sends whole 2048-byte units: what follows the file in a last block
    // is a fixed fill, never the previous block's bytes.
    if (block.length < TRANSFER_BLOCK_SIZE)
        std::memset(data + block.length, LAST_BLOCK_FILL, TRANSFER_BLOCK_SIZE - block.length);
    return Outcome(m_job.m_commands.WriteBlocks(data, block.length, address), block);
}

TOLVA_BLOCK_PATH DeviceJobRunner::BlockRule::End DeviceJobRunner::BlockRule::VerifyBlock(const StepBlock& block,
                                                                                        TransferBuffers& buffers,
                                                                                        uint32_t address)
{
    uint8_t* fromFile = buffers.FileBlock();
    uint8_t* fromDevice = buffers.DeviceBlock();
    if (m_job.m_reader.Read(fromFile, block.length) != block.length)
        return End::Quiet;
    // Only what the device really returned is compared.
    if (const End read = Outcome(m_job.m_commands.ReadBlocks(fromDevice, block.length, address), block);
        read != End::Moved)
        return read;
    const uint32_t difference = FirstDifference(fromFile, fromDevice, block.length);
    if (difference == block.length)
        return End::Moved;
    m_difference = difference;
    // A difference in a full block ends the step quietly; in the last one it is told.
    return block.last ? End::Failed : End::Quiet;
}

TOLVA_BLOCK_PATH DeviceJobRunner::BlockRule::End DeviceJobRunner::BlockRule::UploadBlock(const StepBlock& block,
                                                                                        TransferBuffers& buffers,
                                                                                        uint32_t address)
{
    uint8_t* fromDevice = buffers.DeviceBlock();
    const DeviceResult read = m_job.m_commands.ReadBlocks(fromDevice, block.length, address);
    if (!read.ok) {
        m_result.failure = read.failure;
        // A lost request ends a full block's step quietly; a block the device
        // answered short or with a failure status is told, as a short count always
        // was, and the last block tells every failure.
        const bool lost = read.failure.fault == DeviceFault::Request;
        return lost && !block.last ? End::Quiet : End::Failed;
    }
    if (read.moved != block.length)
        return End::Failed;
    if (!block.last)
        ApplyPartitionEnd(fromDevice, block.index);  // full blocks only
    return m_job.m_writer.Write(fromDevice, block.length) == block.length ? End::Moved : End::Failed;
}

// A device operation's end for the block: its failure is the step's.
TOLVA_BLOCK_PATH DeviceJobRunner::BlockRule::End DeviceJobRunner::BlockRule::Outcome(const DeviceResult& operation,
                                                                                    const StepBlock& block)
{
    if (!operation.ok) {
        m_result.failure = operation.failure;
        return End::Failed;
    }
    return operation.moved == block.length ? End::Moved : End::Failed;
}

void DeviceJobRunner::BlockRule::ApplyPartitionEnd(const uint8_t* block, uint32_t index)
{
    // Mode 18 reads the first image back as far as the setup said; where its first
    // partition ends is where the second image begins.
    if (m_step.texts->operation != OPERATION_LOAD_UPLOAD || m_step.step != STEP_SYSIMAGE1)
        return;
    // The count keeps its 32 bits in an int, as the call's own counts do.
    if (const std::optional<uint32_t> end = PartitionEnd(m_job.m_setup.storageType, index, block))
        m_job.m_sysImage1Sectors = static_cast<int>(*end);
}

StepResult DeviceJobRunner::TransferFile(const PlanStep& step, uint32_t address)
{
    StepResult result = Transfer(step, address);
    // A cancelled step did not fail: the report says the job was cancelled.
    result.cancelled = m_control.Cancelled();
    if (!result.ok && !result.cancelled) {
        if (result.firstDifference != NO_OFFSET)
            m_report.Difference(result.firstDifference);
        ReportStepFailure(m_report, step.step, step.file.c_str(), result.error, result.failure);
    }
    return result;
}

StepResult DeviceJobRunner::Transfer(const PlanStep& step, uint32_t address)
{
    const DeviceJobTexts& texts = *step.texts;
    m_outputCreated = false;
    if (texts.caption)
        m_notifier.Caption(texts.caption);
    // Mode 18 never opens the images it reads back: the sector counts alone tell.
    if (texts.operation != OPERATION_LOAD_UPLOAD && !m_reader.OpenForReading(step.file, m_control.sharedReads)) {
        if (step.direction == Direction::Write)
            return {false, false, 0, m_reader.error(), {}, NO_OFFSET};
        if (step.direction == Direction::Compare)
            return VerifyWithoutFile(step);
    }
    StepResult result;
    const uint32_t total = StepLength(step);
    if (const char* refusal = StepRefusal(step, address, total)) {
        // Checked before the job started too; a file may have grown since.
        if (!m_control.Cancelled())
            m_notifier.Failure(refusal);
        result.error = FileError();
        return result;
    }
    OpenOutput(step);
    TransferBuffers buffers;
    m_report.Progress(step.step, 0, total);

    m_notifier.Status(TextWithName(texts.waiting, m_reader.FileNameOf(step.file)).c_str());
    m_notifier.Progress(0, total);
    const bool moved =
        OpenAndPrepare(step, total, result) && MoveBlocks(step, address, total, buffers, result);
    m_reader.Close();
    m_writer.Close();
    result.ok = CloseStep(step, moved, address, result);
    result.error = FileError();
    return result;
}

StepResult DeviceJobRunner::VerifyWithoutFile(const PlanStep& step)
{
    // An image left out is not compared; one that is named but cannot be read fails
    // the verification rather than passing it unchecked.
    if (step.file.empty())
        return {true, false, 0, 0, {}, NO_OFFSET};
    m_notifier.Failure(VERIFY_FILE_OPEN_FAILED);
    return {false, false, 0, m_reader.error(), {}, NO_OFFSET};
}

uint32_t DeviceJobRunner::StepLength(const PlanStep& step) const
{
    const auto fileLength = static_cast<uint32_t>(m_reader.Length());  // longer files are refused
    if (step.direction != Direction::Read)
        return fileLength;
    // The source file of a read-back only gives the length; without it (always in mode
    // 18) the setup's sector counts do.
    return m_reader.IsOpen()
               ? fileLength
               : SectorBytes(step.step == STEP_SYSIMAGE1 ? m_sysImage1Sectors : m_setup.sysImage2Sectors);
}

const char* DeviceJobRunner::StepRefusal(const PlanStep& step, uint32_t address, uint32_t total) const
{
    if (m_reader.Length() > LARGEST_STEP_BYTES)
        return FILE_4GB_OR_MORE;
    return StepFitsAddresses(step.step, address, total) ? nullptr : LAYOUT_BEYOND_32_BITS;
}

void DeviceJobRunner::OpenOutput(const PlanStep& step)
{
    if (step.direction != Direction::Read)
        return;
    // The output may be the very file the length came from.
    m_reader.Close();
    m_writer.CreateForWriting(step.output);
    m_outputCreated = true;
}

uint32_t DeviceJobRunner::FileError() const { return m_outputCreated ? m_writer.error() : m_reader.error(); }

bool DeviceJobRunner::OpenAndPrepare(const PlanStep& step, uint32_t total, StepResult& result)
{
    // The search gives up early only on a cancel request; a device still missing after
    // it is told here, and so is one that an earlier step did not leave open.
    bool going = !OpensDevice(step.step) || OpenDevice(step.step);
    if (ReportMissingDevice()) {
        going = false;
    } else if (going) {
        m_notifier.Status(step.texts->transfer);
        m_notifier.Progress(0, total);
    }
    // Only a step still going selects its area, and a refused selection ends it there.
    // Otherwise the area is prepared, whether the step is still going or not.
    if (going && !SelectStepArea(step, result))
        return false;
    return PrepareAreaWhateverTheResult(step, result) && going;
}

bool DeviceJobRunner::OpenDevice(int step)
{
    for (int attempt = 0; attempt < OPEN_ATTEMPTS; ++attempt) {
        m_driveIndex = step == STEP_UBP ? m_commands.FindDevice() : m_commands.ReopenDevice();
        if (m_driveIndex >= 0)
            return true;
        if (m_control.Cancelled())
            return false;
        m_clock.Wait(OPEN_RETRY_MS);
    }
    return true;  // the device check that follows tells the missing device
}

bool DeviceJobRunner::ReportMissingDevice()
{
    if (m_control.Cancelled() || m_driveIndex >= 0)
        return false;
    m_notifier.Failure(DEVICE_OPEN_FAILED);
    return true;
}

// A selection that fails or is refused leaves the device in whatever area (or memory)
// it had: the step fails before a block could land there.
bool DeviceJobRunner::SelectStepArea(const PlanStep& step, StepResult& result)
{
    if (step.area == AREA_NONE)
        return true;  // step 0 writes into memory; step 3 stays in the area step 2 selected
    const DeviceResult selected = m_commands.SelectArea(step.area, step.areaBase);
    if (selected.ok)
        return true;
    result.failure = selected.failure;
    ReportBlockFailure(*step.texts);
    return false;
}

bool DeviceJobRunner::PrepareAreaWhateverTheResult(const PlanStep& step, StepResult& result)
{
    if (step.step == STEP_UBP)
        return true;
    m_commands.CheckDevice();  // its outcome changes nothing
    if (!step.erase)
        return true;
    // The erase runs, and tells its failure, even for a step that has already failed.
    const DeviceResult erased = m_commands.EraseFlash();
    if (!erased.ok) {
        result.failure = erased.failure;
        m_notifier.Failure(ERASE_FAILED);
    }
    SettleAfterErase();
    return erased.ok;
}

// The settling is timed on the tick count alone, without sleeping.
void DeviceJobRunner::SettleAfterErase()
{
    const uint32_t start = m_clock.Ticks();
    while (m_clock.Ticks() - start < ERASE_SETTLE_MS) {
    }
}

bool DeviceJobRunner::MoveBlocks(const PlanStep& step, uint32_t address, uint32_t total, TransferBuffers& buffers,
                                 StepResult& result)
{
    if (!buffers.IsAllocated()) {
        ReportBlockFailure(*step.texts);
        return false;
    }
    BlockRule rule(*this, step, address, result);
    const BlockRun run = core::MoveBlocks(total, buffers, rule);
    if (!run.moved && rule.difference() != NO_OFFSET)
        result.firstDifference = run.done + rule.difference();
    return run.moved;
}

bool DeviceJobRunner::CloseStep(const PlanStep& step, bool moved, uint32_t address, StepResult& result)
{
    if (step.step != STEP_UBP) {
        m_commands.EndTransfer();
        return moved;
    }
    if (moved && step.runAfter) {
        // The chip may leave the bus as it starts the boot loader and take the request
        // with it: the search that follows decides. A refused start, a start address not
        // taken, or a start that ran out its time-out leaves the device in its loader,
        // and the step fails.
        const DeviceResult run = m_commands.RunProgram(0, 0, address);
        if (run.ok || VendorCommands::RunRequestLost(run.failure))
            return true;
        result.failure = run.failure;
        ReportBlockFailure(*step.texts);
        moved = false;
    }
    m_commands.CloseDevice();
    m_driveIndex = -1;
    return moved;
}

void DeviceJobRunner::ReportBlockFailure(const DeviceJobTexts& texts)
{
    // A cancelled step fails quietly: the job's end tells the cancel.
    if (!m_control.Cancelled())
        m_notifier.Failure(texts.blockFailure);
}

}  // namespace core
