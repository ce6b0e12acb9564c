#include "device_identity.h"

#include <windows.h>
#include <winioctl.h>
#include <cfgmgr32.h>
#include <setupapi.h>

#include <cstring>
#include <vector>

#include "disk_probe.h"
#include "framework/handle.h"

namespace {

// {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}: the disk device interface class.
constexpr GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// A device information set, for the owner type; INVALID_HANDLE_VALUE is none.
struct DeviceInfoSetTraits {
    using Value = HDEVINFO;
    static HDEVINFO Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HDEVINFO set) { return set != INVALID_HANDLE_VALUE; }
    static void Release(HDEVINFO set) { SetupDiDestroyDeviceInfoList(set); }
};

std::string Trimmed(const char* text, size_t length)
{
    std::string s(text, strnlen(text, length));
    const size_t first = s.find_first_not_of(' ');
    const size_t last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

bool DeviceNumber(HANDLE handle, STORAGE_DEVICE_NUMBER& number)
{
    DWORD returned = 0;
    return DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                           nullptr) &&
           returned >= sizeof number;
}

// The device node of the disk that holds disk number `disk`; 0 when none is found.
DEVINST DiskNode(DWORD disk)
{
    HDEVINFO set = SetupDiGetClassDevsA(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return 0;
    const COwned<DeviceInfoSetTraits> ownedSet(set);
    DEVINST found = 0;
    SP_DEVICE_INTERFACE_DATA item = {};
    item.cbSize = sizeof item;
    for (DWORD i = 0; !found && SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterface, i, &item); ++i) {
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &item, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
            continue;
        std::vector<char> buffer(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
        detail->cbSize = sizeof *detail;
        SP_DEVINFO_DATA node = {};
        node.cbSize = sizeof node;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &item, detail, needed, nullptr, &node))
            continue;
        HANDLE diskHandle = OpenForQuestions(detail->DevicePath);
        if (diskHandle == INVALID_HANDLE_VALUE)
            continue;
        CHandle owned(diskHandle);
        STORAGE_DEVICE_NUMBER number = {};
        if (DeviceNumber(diskHandle, number) && number.DeviceNumber == disk)
            found = node.DevInst;
    }
    return found;
}

std::string InstanceId(DEVINST node)
{
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    return CM_Get_Device_IDA(node, id, sizeof id, 0) == CR_SUCCESS ? Trimmed(id, sizeof id) : "";
}

std::string LocationInformation(DEVINST node)
{
    char text[256] = {};
    ULONG length = sizeof text - 1;
    if (CM_Get_DevNode_Registry_PropertyA(node, CM_DRP_LOCATION_INFORMATION, nullptr, text, &length, 0) != CR_SUCCESS)
        return "";
    return Trimmed(text, sizeof text);
}

// The USB device above a mass-storage disk: the disk's node sits under the USB device's.
void FromUsbNode(DEVINST disk, DeviceIdentity& identity)
{
    DEVINST usb = 0;
    if (CM_Get_Parent(&usb, disk, 0) != CR_SUCCESS)
        return;
    const std::string id = InstanceId(usb);
    if (id.rfind("USB\\", 0) != 0)
        return;
    identity.usbPort = LocationInformation(usb);
    // The last part of a USB device's instance id is its serial number, unless Windows
    // made one up for a device without a serial (such ids hold an '&').
    const std::string last = id.substr(id.find_last_of('\\') + 1);
    if (identity.usbSerial.empty() && last.find('&') == std::string::npos)
        identity.usbSerial = last;
}

}  // namespace

DeviceIdentity IdentifyDevice(char letter)
{
    DeviceIdentity identity;
    const std::string path = std::string("\\\\?\\") + letter + ":";
    HANDLE volume = OpenForQuestions(path);
    if (volume == INVALID_HANDLE_VALUE)
        return identity;
    CHandle owned(volume);
    // The serial the storage descriptor reports, for a USB disk only.
    const StorageFacts facts = AskStorage(volume);
    if (facts.known && facts.bus == BusTypeUsb)
        identity.usbSerial = facts.serial;
    STORAGE_DEVICE_NUMBER number = {};
    if (!DeviceNumber(volume, number) || number.DeviceType != FILE_DEVICE_DISK)
        return identity;
    if (const DEVINST disk = DiskNode(number.DeviceNumber))
        FromUsbNode(disk, identity);
    return identity;
}
