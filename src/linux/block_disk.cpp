/*
 * Opens a disk's node for the removable-disk job once its name has been judged, then moves sectors
 * by positioned reads and writes and reports the size. Open gives up any earlier disk, judges the
 * name, opens the node and checks that the descriptor still matches what was judged. Transfers and
 * Size work on the descriptor Open leaves, and report failure or no size when there is none. The
 * lock covers the stored verdict alone, not the descriptor.
 */
#include "linux/block_disk.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "core/storage_units.h"
#include "linux/errno_text.h"

namespace linuxside {

namespace {

constexpr uint64_t LARGEST_32_BIT_SIZE = 0xFFFFFFFF;

// A failure must carry a nonzero code, so an errno of 0 becomes EIO.
uint32_t LastError() { return errno != 0 ? static_cast<uint32_t>(errno) : EIO; }

// The whole of `length` bytes at `offset`, or false.
bool ReadAll(int fd, uint8_t* buffer, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, buffer, length, offset);
        // A signal may interrupt the call before any byte has moved; the same range is then asked
        // for again.
        if (got < 0 && errno == EINTR)
            continue;
        // pread may return fewer bytes than asked, and the loop goes on behind them. A result of 0
        // is the end of the device: the range can never be filled, so it counts as a failure.
        if (got <= 0)
            return false;
        buffer += got;
        length -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* buffer, size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, buffer, length, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        buffer += put;
        length -= static_cast<size_t>(put);
        offset += put;
    }
    return true;
}

// fstat gives no usable length for a block device, so the kernel is asked by ioctl; other files
// use st_size. 0 stands for a size that could not be learned.
uint64_t BytesOf(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return 0;
    if (!S_ISBLK(status.st_mode))
        return status.st_size > 0 ? static_cast<uint64_t>(status.st_size) : 0;
    uint64_t bytes = 0;
    return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
}

}  // namespace

core::DiskOpening BlockDisk::Open(const std::string& name)
{
    // The old descriptor goes first: while it is held, an exclusive open of the same disk would be
    // refused with EBUSY.
    Close();
    DiskVerdict verdict = JudgeDisk(name, m_view);
    core::DiskOpening opening;
    if (!verdict.refused) {
        m_fd = OwnedFd(::open(verdict.node.c_str(), O_RDWR | O_EXCL | O_DSYNC | O_CLOEXEC));
        if (!m_fd) {
            // EBUSY: the kernel holds a partition of it (mounted, or something built on it).
            const int error = static_cast<int>(LastError());
            verdict.refused = true;
            verdict.error = static_cast<uint32_t>(error);
            verdict.text = "the disk " + verdict.node + " cannot be opened for writing (" + ErrnoText(error) + ")";
        } else if (!m_view.Matches(m_fd.Get(), verdict.facts)) {
            m_fd.Reset();
            verdict.refused = true;
            verdict.error = DISK_ERROR_UNKNOWN;
            verdict.text = "the disk " + verdict.node + " changed after it was judged: it is not written";
        }
    }
    opening.opened = !verdict.refused;
    opening.error = verdict.refused ? verdict.error : 0;
    // Taken only now, so that LastVerdict never waits for the judging or the opening. The result
    // above is filled in first because the move below empties the verdict.
    std::lock_guard<std::mutex> hold(m_lock);
    m_verdict = std::move(verdict);
    return opening;
}

void BlockDisk::Close()
{
    if (m_fd)
        ::fdatasync(m_fd.Get());
    m_fd.Reset();
}

bool BlockDisk::ReadSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    if (!m_fd || !buffer)
        return false;
    // Widened before the multiplication, which in 32 bits could wrap for sectors far into a large
    // disk.
    const off_t offset = static_cast<off_t>(lba) * core::SECTOR_SIZE;
    const size_t length = static_cast<size_t>(count) * core::SECTOR_SIZE;
    ::posix_fadvise(m_fd.Get(), offset, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    return ReadAll(m_fd.Get(), buffer, length, offset);
}

bool BlockDisk::WriteSectors(uint32_t lba, uint32_t count, uint8_t* buffer)
{
    if (!m_fd || !buffer)
        return false;
    const off_t offset = static_cast<off_t>(lba) * core::SECTOR_SIZE;
    return WriteAll(m_fd.Get(), buffer, static_cast<size_t>(count) * core::SECTOR_SIZE, offset);
}

std::optional<uint32_t> BlockDisk::Size()
{
    if (!m_fd)
        return std::nullopt;
    const uint64_t bytes = BytesOf(m_fd.Get());
    // An unknown size is reported as none, not as a disk of zero bytes.
    if (bytes == 0)
        return std::nullopt;
    // A disk of 4 GiB or more holds any layout that 32-bit positions describe.
    return static_cast<uint32_t>(bytes > LARGEST_32_BIT_SIZE ? LARGEST_32_BIT_SIZE : bytes);
}

DiskVerdict BlockDisk::LastVerdict() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_verdict;
}

}  // namespace linuxside
