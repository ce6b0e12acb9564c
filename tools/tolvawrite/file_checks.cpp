/*
 * Checks paths through their Windows attributes and takes them apart as text; no file is opened or
 * created. The two checks return a finished message, in which the caller's `what` comes first.
 */
#include "file_checks.h"

#include <windows.h>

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
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return what + ": no such file " + path;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return what + ": " + path + " is a folder, not a file";
    // Set before the two range checks, so a refused file may still have changed `size`. A high
    // part of 1 and a low part of 0 make 4294967296, the first size refused.
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size == 0)
        return what + ": " + path + " is empty";
    if (size >= kFourGiB)
        return what + ": " + path + " is 4 GiB or larger, more than the DLL can count";
    return "";
}

std::string CheckOutputFile(const std::string& what, const std::string& path)
{
    const DWORD fileAttributes = GetFileAttributesA(path.c_str());
    // Invalid attributes are no error here: the output file need not exist yet.
    if (fileAttributes != INVALID_FILE_ATTRIBUTES && (fileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return what + ": " + path + " is a folder, not a file";
    const std::string folder = FolderOf(path);
    const DWORD folderAttributes = GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return what + ": no folder " + folder + " to put " + FileNamePart(path) + " in";
    return "";
}

std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasSeparator(const std::string& path) { return path.find_first_of("\\/") != std::string::npos; }

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A full buffer means the path was cut off; it is then dropped, and the result is empty.
    // Without a backslash, npos + 1 wraps to 0 and gives the same.
    std::string folder(path, n < sizeof path ? n : 0);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}
