// The removable-disk job's image step: one file written to the disk from its byte
// position on, block by block, every block read back and compared.
#include <cstring>

#include "core/block_mover.h"
#include "core/compare_blocks.h"
#include "core/disk_runner.h"
#include "core/disk_texts.h"
#include "core/step_texts.h"
#include "core/storage_units.h"
#include "core/transfer_buffers.h"

namespace core {

namespace {

constexpr uint32_t BLOCK_SECTORS = TRANSFER_BLOCK_SIZE / SECTOR_SIZE;

}  // namespace

// The block mover's view of an image: each block written at its sector, read back and
// compared, and the image's progress in the report and for the host.
class DiskJobRunner::BlockRule final : public core::BlockRule {
public:
    BlockRule(DiskJobRunner& job, const PlanStep& image, StepResult& result)
        : m_job(job), m_image(image), m_result(result)
    {
    }
    bool Cancelled() const override { return m_job.m_control.Cancelled(); }
    bool Move(const StepBlock& block, TransferBuffers& buffers) override
    {
        uint8_t* data = buffers.FileBlock();
        uint8_t* readBack = buffers.DeviceBlock();
        if (m_job.m_reader.Read(data, block.length) != block.length) {
            m_job.ImageFailed(nullptr, m_job.m_reader.error(), m_result);
            return false;
        }
        const uint32_t lba = (block.done + m_image.address) / SECTOR_SIZE;
        uint32_t difference = NO_OFFSET;
        const bool written = block.last ? WriteLastBlock(lba, block.length, data, readBack, &difference)
                                        : WriteAndVerify(lba, BLOCK_SECTORS, data, readBack, block.length,
                                                         &difference);
        if (written)
            return true;
        if (difference != NO_OFFSET)
            m_result.firstDifference = block.done + difference;
        const bool modalText = m_job.m_control.modal && !block.last;
        m_job.ImageFailed(modalText ? DISK_BLOCK_FAIL_MODAL : DISK_BLOCK_FAIL, 0, m_result);
        return false;
    }
    void Moved(uint32_t done, uint32_t total, bool last) override
    {
        m_result.moved = done;
        m_job.m_report.Progress(m_image.step, done, total);
        if (last)
            m_job.m_notifier.FileDone(total);
        else
            m_job.m_notifier.Progress(done, total);
    }

private:
    // Writes `count` sectors at `lba` from `data`, reads them back into `readBack` and
    // compares the first `compareBytes`; where they differ goes to `difference`.
    bool WriteAndVerify(uint32_t lba, uint32_t count, uint8_t* data, uint8_t* readBack, uint32_t compareBytes,
                        uint32_t* difference)
    {
        Disk& disk = m_job.m_disk;
        if (!disk.WriteSectors(lba, count, data) || !disk.ReadSectors(lba, count, readBack))
            return false;
        const uint32_t first = FirstDifference(data, readBack, compareBytes);
        if (first == compareBytes)
            return true;
        *difference = first;
        return false;
    }

    // The last block of `bytes` (at most 4096) at `lba`: a partial last sector is
    // completed with the disk's own bytes behind the file's end, so that they survive.
    bool WriteLastBlock(uint32_t lba, uint32_t bytes, uint8_t* data, uint8_t* readBack, uint32_t* difference)
    {
        if (bytes == 0)
            return true;  // an empty file: nothing to write
        const uint32_t count = (bytes + SECTOR_SIZE - 1) / SECTOR_SIZE;
        const uint32_t used = bytes % SECTOR_SIZE;  // the file's bytes in a partial last sector
        if (used != 0) {
            // Only whole sectors reach the disk: the rest of the last one is read first.
            if (!m_job.m_disk.ReadSectors(lba + count - 1, 1, readBack))
                return false;
            std::memcpy(data + bytes, readBack + used, SECTOR_SIZE - used);
        }
        return WriteAndVerify(lba, count, data, readBack, bytes, difference);
    }

    DiskJobRunner& m_job;
    const PlanStep& m_image;
    StepResult& m_result;
};

StepResult DiskJobRunner::WriteImageFile(const PlanStep& image)
{
    m_imageFailed = false;
    StepResult result = WriteImage(image);
    // A step that stopped without a failure of its own was stopped by a cancel request.
    result.cancelled = !result.ok && !m_imageFailed;
    RecordImage(image, result);
    return result;
}

StepResult DiskJobRunner::WriteImage(const PlanStep& image)
{
    StepResult result;
    m_notifier.Caption(DISK_CAPTION);
    if (!m_reader.OpenForReading(image.file, m_control.sharedReads)) {
        ImageFailed(nullptr, m_reader.error(), result);
        return result;
    }
    const uint64_t length = m_reader.Length();
    // Checked here as well as before the first file: this file may have grown since, and
    // its sectors must not wrap onto the start of the disk.
    if (!DiskStepFits(image.address, length)) {
        ImageFailed(DISK_LAYOUT_TOO_LARGE, 0, result);
        return result;
    }
    const auto total = static_cast<uint32_t>(length);
    m_report.Progress(image.step, 0, total);
    result.ok = OpenDiskFor(image, total, result) && WriteBlocks(image, total, result);
    m_reader.Close();  // the file first, then the disk
    m_disk.Close();    // also when the disk never opened
    return result;
}

bool DiskJobRunner::OpenDiskFor(const PlanStep& image, uint32_t total, StepResult& result)
{
    const std::string name = m_reader.FileNameOf(image.file);
    m_notifier.Status(TextWithName(DISK_WAIT_FORMAT, name).c_str());
    m_notifier.Progress(0, total);
    const DiskOpen open = OpenDisk();
    if (open == DiskOpen::Failed)
        ImageFailed(DISK_OPEN_FAIL, m_openError, result);
    if (open != DiskOpen::Opened)
        return false;
    m_notifier.Status(name.c_str());
    m_notifier.Progress(0, total);
    return true;
}

bool DiskJobRunner::WriteBlocks(const PlanStep& image, uint32_t total, StepResult& result)
{
    TransferBuffers buffers;
    if (!buffers.IsAllocated()) {
        ImageFailed(DISK_BLOCK_FAIL, 0, result);
        return false;
    }
    BlockRule rule(*this, image, result);
    return core::MoveBlocks(total, buffers, rule).moved;
}

}  // namespace core
