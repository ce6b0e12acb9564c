/*
 * Lists the volumes that Windows needs by asking for its folder, for a page file at the root of
 * each given letter and for the partition that Setup recorded. The letters passed in steer only
 * the page file search; the other two are looked up regardless. Nothing is kept between calls, and
 * a source without an answer simply adds no entry.
 */
#include "system_disk.h"

#include <cctype>

#include "framework/handle.h"

namespace {

constexpr char PAGE_FILE[] = ":\\pagefile.sys";
// Where Setup records the volume Windows starts from, as an NT device name.
constexpr char SETUP_KEY[] = "SYSTEM\\Setup";
constexpr char SYSTEM_PARTITION_VALUE[] = "SystemPartition";

bool HoldsPageFile(char letter)
{
    const std::string path = std::string(1, letter) + PAGE_FILE;
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "\Device\HarddiskVolume1" from the registry, as a path CreateFile opens; empty when
// Setup left none.
std::string SystemPartitionPath()
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SETUP_KEY, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return "";
    const CRegKey key(opened);
    char value[MAX_PATH] = {};
    DWORD type = 0;
    // One byte is held back because a registry string may be stored without its NUL; the zeroed
    // last byte then ends it.
    DWORD size = sizeof value - 1;
    const LONG status =
        RegQueryValueExA(key.Get(), SYSTEM_PARTITION_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if (status != ERROR_SUCCESS || type != REG_SZ || value[0] != '\\')
        return "";
    return std::string("\\\\?\\GLOBALROOT") + value;
}

}  // namespace

char WindowsLetter()
{
    char folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    // The call returns 0 on failure and the size it needs when the buffer is too small; both end
    // here, as does a folder without a drive letter.
    if (n < 2 || n >= sizeof folder || folder[1] != ':')
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
}

std::string DriveLetters()
{
    const DWORD mask = GetLogicalDrives();
    std::string letters;
    // Bit 0 stands for A:, so C: is bit 2: a mask of 0x2C gives "CDF".
    for (char l = 'C'; l <= 'Z'; ++l)
        if (mask & (1u << (l - 'A')))
            letters += l;
    return letters;
}

std::vector<SystemVolume> SystemVolumes(const std::string& letters)
{
    std::vector<SystemVolume> volumes;
    const char windows = WindowsLetter();
    if (windows)
        volumes.push_back({windows, std::string("\\\\.\\") + windows + ":", "holds the Windows folder"});
    // The Windows volume is in the list already, so its own page file does not add it twice.
    for (char l : letters)
        if (l != windows && HoldsPageFile(l))
            volumes.push_back({l, std::string("\\\\.\\") + l + ":", "holds a page file"});
    const std::string partition = SystemPartitionPath();
    if (!partition.empty())
        volumes.push_back({0, partition, "is the volume Windows starts from"});
    return volumes;
}
