#include "disk_name.h"

#include <cctype>
#include <cstring>

namespace {

// Every spelling under which CreateFile reaches the object manager's device names
// rather than a file: "\\.\", "\\?\" and the NT form "\??\"; forward slashes count too.
bool StripDevicePrefix(std::string& rest)
{
    if (rest.size() < 4 || rest[0] != '\\' || rest[3] != '\\')
        return false;
    const bool dos = rest[1] == '\\' && (rest[2] == '.' || rest[2] == '?');
    const bool nt = rest[1] == '?' && rest[2] == '?';
    if (!dos && !nt)
        return false;
    rest.erase(0, 4);
    return true;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && _strnicmp(text.c_str(), prefix, n) == 0;
}

bool ParseNumber(const std::string& digits, DWORD* number)
{
    if (digits.empty() || digits.size() > 3)
        return false;
    DWORD n = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        n = n * 10 + static_cast<DWORD>(c - '0');
    }
    *number = n;
    return n <= LARGEST_DISK_NUMBER;
}

DiskName Refuse(DiskName name, const std::string& why)
{
    name.kind = DiskNameKind::Refused;
    name.problem = "\"" + name.path + "\" " + why;
    return name;
}

// What follows the device prefix: "PhysicalDriveN", "X:", a file on a volume ("X:\..."),
// or some other device, which is refused: writing it could reach any disk.
DiskName ReadDevice(DiskName name, const std::string& rest)
{
    const char letter = rest.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const bool lettered = letter >= 'A' && letter <= 'Z' && rest.size() >= 2 && rest[1] == ':';
    if (lettered && rest.size() > 2 && rest[2] == '\\') {
        name.kind = DiskNameKind::ImageFile;
        return name;
    }
    if (lettered && rest.size() == 2) {
        name.kind = DiskNameKind::Volume;
        name.letter = letter;
        return name;
    }
    if (StartsWithNoCase(rest, "PhysicalDrive")) {
        if (!ParseNumber(rest.substr(std::strlen("PhysicalDrive")), &name.number))
            return Refuse(name, "has no disk number from 0 to " + std::to_string(LARGEST_DISK_NUMBER));
        name.kind = DiskNameKind::PhysicalDrive;
        return name;
    }
    return Refuse(name, "names a device that is neither a disk (\\\\.\\PhysicalDriveN) nor a drive letter (\\\\.\\X:)");
}

}  // namespace

DiskName ParseDiskName(const char* text)
{
    DiskName name;
    name.path = text ? text : "";
    if (StartsWithNoCase(name.path, FIXED_DISK_PREFIX)) {
        name.onPurpose = true;
        name.path.erase(0, std::strlen(FIXED_DISK_PREFIX));
    }
    std::string rest = name.path;
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    if (StripDevicePrefix(rest)) {
        name = ReadDevice(name, rest);
    } else {
        name.kind = DiskNameKind::ImageFile;
    }
    // The prefix means "this fixed disk, by its number": a letter or a file is not a
    // disk chosen on purpose.
    if (name.onPurpose && name.kind != DiskNameKind::PhysicalDrive && name.kind != DiskNameKind::Refused)
        return Refuse(name, std::string("is not a disk by its number: ") + FIXED_DISK_PREFIX +
                                " takes \\\\.\\PhysicalDriveN");
    return name;
}

std::string PhysicalDrivePath(DWORD number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

std::string VolumePath(char letter) { return std::string("\\\\.\\") + letter + ":"; }
