#include "record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string ErrorText(int error) { return std::to_string(error) + ": " + std::strerror(error); }

// The record file opened for appending, created when missing; -1 with errno set.
int OpenForAppending(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

std::string CheckRecordFile(const std::string& path)
{
    const int fd = OpenForAppending(path);
    if (fd < 0)
        return "--json: cannot write to " + path + " (error " + ErrorText(errno) + ")";
    close(fd);
    return "";
}

std::string AppendRecord(const std::string& path, const std::string& line)
{
    const int fd = OpenForAppending(path);
    if (fd < 0)
        return "cannot open " + path + " (error " + ErrorText(errno) + ")";
    std::string problem;
    if (flock(fd, LOCK_EX) != 0) {
        problem = "cannot lock " + path + " (error " + ErrorText(errno) + ")";
    } else {
        const std::string text = line + "\n";
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 || static_cast<size_t>(written) != text.size())
            problem = "cannot write to " + path + " (error " + ErrorText(written < 0 ? errno : ENOSPC) + ")";
        flock(fd, LOCK_UN);
    }
    if (close(fd) != 0 && problem.empty())
        problem = "cannot write to " + path + " (error " + ErrorText(errno) + ")";
    return problem;
}
