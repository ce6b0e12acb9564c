#include "device_list.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "owned_handle.h"

namespace {

// A letter for every drive C: to Z: and the NUL: what ListDevices can ever write.
constexpr int kLettersSize = 25;
constexpr DWORD kDescriptorSize = 1024;

// The NUL-terminated text at `offset` of the descriptor, bounded by what came back and
// trimmed of the blanks that pad such fields.
std::string DescriptorText(const char* descriptor, DWORD returned, DWORD offset)
{
    if (offset == 0 || offset >= returned)
        return "";
    std::string text(descriptor + offset, strnlen(descriptor + offset, returned - offset));
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

std::string PresentDevices(WriterDll& dll, std::string& error)
{
    char letters[kLettersSize + 1] = {};
    const int n = dll.ListDevices(letters, sizeof letters);
    if (n == -2) {
        error = "TolvaWriter.dll cannot look for devices while a device job runs";
        return "";
    }
    if (n < 0 || n > kLettersSize) {
        error = "TolvaWriter.dll did not list the devices (ListDevices returned " + std::to_string(n) + ")";
        return "";
    }
    return std::string(letters, static_cast<size_t>(n));
}

namespace {

// The drive's volume, opened for questions only (no data access), or INVALID_HANDLE_VALUE.
HANDLE OpenVolume(char letter)
{
    const std::string path = std::string("\\\\?\\") + letter + ":";
    return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The volume's storage descriptor into `descriptor`; false with the system's error.
bool QueryDescriptor(HANDLE volume, char (&descriptor)[kDescriptorSize], DWORD& returned)
{
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    returned = 0;
    return DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor, kDescriptorSize,
                           &returned, nullptr) != 0;
}

}  // namespace

bool UsbVolumePresent(char letter)
{
    HANDLE volume = OpenVolume(letter);
    if (volume == INVALID_HANDLE_VALUE)
        return false;
    OwnedHandle owned(volume);
    char descriptor[kDescriptorSize] = {};
    DWORD returned = 0;
    const auto* header = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor);
    return QueryDescriptor(volume, descriptor, returned) && returned >= sizeof *header && header->BusType == BusTypeUsb;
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
    HANDLE volume = OpenVolume(letter);
    if (volume == INVALID_HANDLE_VALUE)
        return "(cannot open the drive: error " + std::to_string(GetLastError()) + ")";
    OwnedHandle owned(volume);
    char descriptor[kDescriptorSize] = {};
    DWORD returned = 0;
    if (!QueryDescriptor(volume, descriptor, returned))
        return "(no descriptor: error " + std::to_string(GetLastError()) + ")";
    const auto* header = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor);
    if (returned < sizeof *header)
        return "(no descriptor)";
    const std::string vendor = DescriptorText(descriptor, returned, header->VendorIdOffset);
    const std::string product = DescriptorText(descriptor, returned, header->ProductIdOffset);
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
