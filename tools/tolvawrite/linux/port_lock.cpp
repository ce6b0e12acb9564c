#include "port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// /run/lock is the system's folder for such locks; a system without one (a container)
// has /tmp. The name holds the port path alone, which IsPortPath has checked.
std::string LockFileOf(const std::string& folder, const std::string& port)
{
    const std::string in = !folder.empty() ? folder : access("/run/lock", W_OK) == 0 ? "/run/lock" : "/tmp";
    return in + "/tolvawrite-port-" + port + ".lock";
}

// The lock file, made when missing; a link planted in its place is not followed.
int OpenLockFile(const std::string& path)
{
    return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

std::string PortLock::Take(const std::string& folder, const std::string& port, bool& busy)
{
    Release();
    busy = false;
    const std::string path = LockFileOf(folder, port);
    const int fd = OpenLockFile(path);
    if (fd < 0)
        return "cannot open the lock file " + path + " (error " + std::to_string(errno) + ": " + std::strerror(errno) +
               ")";
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        busy = error == EWOULDBLOCK;
        return busy ? "the device on " + port + " is being driven by another tolvawrite"
                    : "cannot lock " + path + " (error " + std::to_string(error) + ": " + std::strerror(error) + ")";
    }
    m_fd = fd;
    return "";
}

void PortLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool PortBusy(const std::string& folder, const std::string& port)
{
    const int fd = open(LockFileOf(folder, port).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;  // nobody made it: nobody holds it
    const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return busy;
}
