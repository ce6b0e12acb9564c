#include "linux/disk_view.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace linuxside {

namespace {

NodeFacts FactsOf(const struct stat& status)
{
    NodeFacts facts;
    facts.block = S_ISBLK(status.st_mode);
    if (facts.block) {
        facts.major = major(status.st_rdev);
        facts.minor = minor(status.st_rdev);
    }
    facts.fsMajor = major(status.st_dev);
    facts.fsMinor = minor(status.st_dev);
    return facts;
}

std::string WholeFile(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::optional<NodeFacts> SystemDiskView::Node(const std::string& path, int* error) const
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        *error = errno;
        return std::nullopt;
    }
    return FactsOf(status);
}

bool SystemDiskView::Matches(int fd, const NodeFacts& judged) const
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    const NodeFacts opened = FactsOf(status);
    return opened.block && judged.block && opened.major == judged.major && opened.minor == judged.minor;
}

std::string SystemDiskView::MountInfo() const { return WholeFile("/proc/self/mountinfo"); }

std::string SystemDiskView::Swaps() const { return WholeFile("/proc/swaps"); }

}  // namespace linuxside
