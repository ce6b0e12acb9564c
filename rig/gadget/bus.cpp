/*
 * Opens the attribute anew for each write and reports success only when the whole line went in.
 */
#include "bus.h"

#include <fcntl.h>
#include <unistd.h>

bool Bus::Write(const std::string& text)
{
    const int fd = open(m_udcFile.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const std::string line = text + "\n";
    const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    return ok;
}
