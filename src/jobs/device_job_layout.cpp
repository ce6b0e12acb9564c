/*
 * Checks, before a job starts, that its steps stay within the size limit and a 32-bit address
 * range. LayoutRefusal tabulates the steps, takes the length of each due one from PlannedLength
 * and returns the first refusal text, or null when all fit. STEP_UBP is addressed in bytes, the
 * other steps in sectors.
 */
#include "jobs/device_job_layout.h"

#include "device/storage_units.h"
#include "jobs/device_job_texts.h"
#include "jobs/job_file.h"
#include "jobs/usb_download_dlg.h"

namespace {

constexpr unsigned long long ADDRESS_RANGE = 1ull << 32;

}  // namespace

DWORD SectorBytes(int sectors)
{
    auto count = static_cast<DWORD>(sectors);
    // Dividing the limit avoids a product that would wrap; a count too large for 32 bits of bytes
    // gives 0.
    return count > 0xFFFFFFFFu / SECTOR_SIZE ? 0 : count * SECTOR_SIZE;
}

bool StepFitsAddresses(int step, DWORD first, unsigned long long length)
{
    // Rounds up to whole channel blocks: a length one byte past a block boundary counts as a
    // further full block.
    const unsigned long long sent = (length + CHANNEL_BLOCK_LENGTH - 1) / CHANNEL_BLOCK_LENGTH * CHANNEL_BLOCK_LENGTH;
    const unsigned long long span = step == STEP_UBP ? sent : sent / SECTOR_SIZE;
    // The sum is the address just behind the step, so equality is allowed: from 0xFFFFFFFF a span
    // of 1 fits and a span of 2 does not.
    return first + span <= ADDRESS_RANGE;
}

bool SectorBehind(DWORD start, int sectors, DWORD* behind)
{
    // Widened before adding, so 0xFFFFFFFF plus 1 sector gives 0x100000000 and is refused instead
    // of wrapping to 0; `behind` is then left unwritten.
    const unsigned long long sector = static_cast<unsigned long long>(start) + static_cast<DWORD>(sectors);
    if (sector >= ADDRESS_RANGE)
        return false;
    *behind = static_cast<DWORD>(sector);
    return true;
}

// The bytes a step is to move as far as the job can tell before it starts: its file's
// length, or for a read-back without a source file the setup's sector count.
unsigned long long C_USBDownloadDlg::PlannedLength(int step, const char* path) const
{
    const int sectors = step == STEP_SYSIMAGE2 ? m_nSysImage2Sectors : m_nSysImage1Sectors;
    const bool readBack = step >= STEP_SYSIMAGE1 && (m_nMode == MODE_UPLOAD || m_nMode == MODE_LOAD_UPLOAD);
    if (readBack && m_bLoadSteps == 1)
        return SectorBytes(sectors);
    const unsigned long long length = MeasureFile(path);
    // A length of 0 is replaced by the sector count only for a read-back; for other steps it
    // stands.
    return readBack && length == 0 ? SectorBytes(sectors) : length;
}

const char* C_USBDownloadDlg::LayoutRefusal() const
{
    const bool image2Due = m_nSysImage2Sectors != 0 && !m_strSysImage2.IsEmpty();
    DWORD image2Sector = 0;
    // Asked only when the second image is due; otherwise its start stays 0 and the loop skips its
    // row.
    if (image2Due && !SectorBehind(m_nSysDiskBase, m_nSysImage1Sectors, &image2Sector))
        return LAYOUT_BEYOND_32_BITS;
    const struct {
        int step;
        const char* path;
        DWORD first;
        bool due;
    } steps[] = {
        {STEP_UBP, m_strUbpPath, m_nUbpAddress, m_bLoadSteps == 1},
        {STEP_WRITER, m_strWriterPath, m_nDiskOffset / SECTOR_SIZE, m_bLoadSteps == 1 && !m_strWriterPath.IsEmpty()},
        {STEP_SYSIMAGE1, m_strSysImage1, m_nSysDiskBase, true},
        {STEP_SYSIMAGE2, m_strSysImage2, image2Sector, image2Due},
    };
    for (const auto& s : steps) {
        if (!s.due)
            continue;
        const unsigned long long length = PlannedLength(s.step, s.path);
        // Tested before the addresses, so a step that breaks both limits is reported by its size.
        if (length > LARGEST_STEP_BYTES)
            return FILE_4GB_OR_MORE;
        if (!StepFitsAddresses(s.step, s.first, length))
            return LAYOUT_BEYOND_32_BITS;
    }
    return nullptr;
}
