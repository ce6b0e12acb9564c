#include "linux/posix_files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace linuxside {

namespace {

constexpr mode_t NEW_FILE_MODE = 0666;  // less the process' umask

uint32_t LastError() { return errno != 0 ? static_cast<uint32_t>(errno) : EIO; }

uint64_t LengthOfFd(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || status.st_size < 0)
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

// Opens `path` and takes its lock without waiting; an empty owner, errno set, when either fails.
OwnedFd OpenLocked(const std::string& path, int flags, int lock)
{
    OwnedFd fd(::open(path.c_str(), flags | O_CLOEXEC, NEW_FILE_MODE));
    if (fd && ::flock(fd.Get(), lock | LOCK_NB) != 0) {
        const int error = errno;
        fd.Reset();
        errno = error;
    }
    return fd;
}

}  // namespace

bool PosixFileReader::OpenForReading(const std::string& path, bool shareReads)
{
    Close();
    m_error = 0;
    if (path.empty())
        return false;
    m_fd = OpenLocked(path, O_RDONLY, shareReads ? LOCK_SH : LOCK_EX);
    if (!m_fd) {
        m_error = LastError();
        return false;
    }
    // A folder opens for reading here, where Windows refuses it; its length is no file's.
    struct stat status;
    if (::fstat(m_fd.Get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        m_error = EISDIR;
        m_fd.Reset();
    }
    return IsOpen();
}

uint64_t PosixFileReader::Length() const { return IsOpen() ? LengthOfFd(m_fd.Get()) : 0; }

uint32_t PosixFileReader::Read(uint8_t* buffer, uint32_t length)
{
    if (!IsOpen())
        return 0;
    uint32_t done = 0;
    // A read may return less than asked before the end (a pipe, a signal): it goes on.
    while (done < length) {
        const ssize_t got = ::read(m_fd.Get(), buffer + done, length - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = LastError();
            return 0;
        }
        if (got == 0)
            break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

std::string PosixFileReader::FileNameOf(const std::string& path) const
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PosixFileWriter::CreateForWriting(const std::string& path)
{
    Close();
    m_error = 0;
    if (path.empty())
        return;
    // Truncated only once the lock is held: a file another job holds keeps its bytes.
    m_fd = OpenLocked(path, O_WRONLY | O_CREAT, LOCK_EX);
    if (m_fd && ::ftruncate(m_fd.Get(), 0) != 0) {
        m_error = LastError();
        m_fd.Reset();
        return;
    }
    if (!m_fd)
        m_error = LastError();
}

uint32_t PosixFileWriter::Write(const uint8_t* data, uint32_t length)
{
    if (!m_fd)
        return 0;
    uint32_t done = 0;
    while (done < length) {
        const ssize_t put = ::write(m_fd.Get(), data + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_error = put < 0 ? LastError() : EIO;
            return 0;
        }
        done += static_cast<uint32_t>(put);
    }
    return done;
}

uint64_t PosixFileLengths::LengthOf(const std::string& path) const
{
    if (path.empty())
        return 0;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

}  // namespace linuxside
