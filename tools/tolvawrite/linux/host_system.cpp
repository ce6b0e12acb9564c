#include "host_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

const char kFolderSeparator = '/';

PathFacts LookAt(const std::string& path)
{
    PathFacts facts;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.folder = S_ISDIR(st.st_mode);
    facts.bytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    return facts;
}

std::string FullPath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return path;
    return std::string(here) + "/" + path;
}

// The same file, whatever its names: one inode on one device. A file that does not exist
// yet is the same as another only by its full name.
bool SamePath(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return FullPath(a) == FullPath(b);
}

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    const std::string program(path, static_cast<size_t>(n));
    return program.substr(0, program.find_last_of('/') + 1);
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

unsigned long LastSystemError() { return static_cast<unsigned long>(errno); }

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
