#include "file_checks.h"

#include "host_system.h"

namespace {

constexpr uint64_t kFourGiB = 1ull << 32;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return ".";
    // A root keeps its slash: "C:\a.img" gives "C:\", since "C:" alone would mean the current
    // folder of that drive.
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

}  // namespace

std::string CheckInputFile(const std::string& what, const std::string& path, uint64_t& size)
{
    const PathFacts facts = LookAt(path);
    if (!facts.exists)
        return what + ": no such file " + path;
    if (facts.folder)
        return what + ": " + path + " is a folder, not a file";
    size = facts.bytes;
    if (size == 0)
        return what + ": " + path + " is empty";
    if (size >= kFourGiB)
        return what + ": " + path + " is 4 GiB or larger, more than the DLL can count";
    return "";
}

std::string CheckOutputFile(const std::string& what, const std::string& path)
{
    if (LookAt(path).folder)
        return what + ": " + path + " is a folder, not a file";
    const std::string folder = FolderOf(path);
    if (!LookAt(folder).folder)
        return what + ": no folder " + folder + " to put " + FileNamePart(path) + " in";
    return "";
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasSeparator(const std::string& path) { return path.find_first_of("\\/") != std::string::npos; }
