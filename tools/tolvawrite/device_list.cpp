#include "device_list.h"

#include <windows.h>
#include <winioctl.h>

#include "disk_probe.h"
#include "framework/handle.h"

namespace {

// A letter for every drive C: to Z: and the NUL: what ListDevicesAmong can ever write.
constexpr int kLettersSize = 25;

// The drive's volume, opened for questions only (no data access), or INVALID_HANDLE_VALUE.
HANDLE OpenDrive(char letter) { return OpenForQuestions(std::string("\\\\?\\") + letter + ":"); }

}  // namespace

std::string PresentDevices(WriterDll& dll, const std::string& among, std::string& error)
{
    if (among.empty())
        return "";
    char letters[kLettersSize + 1] = {};
    const int n = dll.ListDevicesAmong(among.c_str(), letters, sizeof letters);
    if (n == -2) {
        error = "TolvaWriter.dll cannot look for devices while a device job runs";
        return "";
    }
    if (n < 0 || n > kLettersSize) {
        error = "TolvaWriter.dll did not list the devices (ListDevicesAmong returned " + std::to_string(n) + ")";
        return "";
    }
    return std::string(letters, static_cast<size_t>(n));
}

bool UsbVolumePresent(char letter)
{
    HANDLE volume = OpenDrive(letter);
    if (volume == INVALID_HANDLE_VALUE)
        return false;
    CHandle owned(volume);
    const StorageFacts facts = AskStorage(volume);
    return facts.known && facts.bus == BusTypeUsb;
}

std::string UsbDrivesWithoutDevice(const std::string& devices)
{
    std::string found;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (devices.find(letter) == std::string::npos && UsbVolumePresent(letter))
            found += letter;
    }
    return found;
}

std::string DriveDescription(char letter)
{
    HANDLE volume = OpenDrive(letter);
    if (volume == INVALID_HANDLE_VALUE)
        return "(cannot open the drive: error " + std::to_string(GetLastError()) + ")";
    CHandle owned(volume);
    const StorageFacts facts = AskStorage(volume);
    if (!facts.known)
        return facts.error == ERROR_INVALID_DATA ? "(no descriptor)"
                                                 : "(no descriptor: error " + std::to_string(facts.error) + ")";
    const std::string& vendor = facts.vendor;
    const std::string& product = facts.product;
    const std::string both = vendor + (vendor.empty() || product.empty() ? "" : " ") + product;
    return both.empty() ? "(the descriptor names no vendor or product)" : both;
}

std::string DriveList(const std::string& letters)
{
    std::string list;
    for (char l : letters)
        list += (list.empty() ? "" : ", ") + std::string(1, l) + ":";
    return list.empty() ? "none" : list;
}
