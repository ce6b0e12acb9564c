#include "usb_property.h"

#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using DeviceIoControlFn = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);

// The replacement is a plain function with no object to carry the original, so the pointer is kept
// for the whole process.
std::atomic<DeviceIoControlFn> g_real{nullptr};

BOOL AnswerUsb(void* out, DWORD outLength, DWORD* returned)
{
    // The string offsets stay 0, which in this structure means that there is no vendor, product or
    // serial text.
    STORAGE_DEVICE_DESCRIPTOR descriptor = {};
    descriptor.Version = sizeof(descriptor);
    descriptor.Size = sizeof(descriptor);
    descriptor.RemovableMedia = TRUE;
    descriptor.BusType = BusTypeUsb;
    // A caller may ask with room for the 8-byte header alone to learn Size; it gets those 8 bytes,
    // and n says so.
    const DWORD n = std::min<DWORD>(outLength, sizeof(descriptor));
    std::memcpy(out, &descriptor, n);
    if (returned)
        *returned = n;
    return TRUE;
}

bool IsDeviceQuery(DWORD code, const void* in, DWORD inLength, const void* out)
{
    if (code != IOCTL_STORAGE_QUERY_PROPERTY || !in || inLength < sizeof(STORAGE_PROPERTY_QUERY) || !out)
        return false;
    const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(in);
    return query->PropertyId == StorageDeviceProperty && query->QueryType == PropertyStandardQuery;
}

BOOL WINAPI OnDeviceIoControl(HANDLE handle, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength,
                              LPDWORD returned, LPOVERLAPPED overlapped)
{
    const BOOL ok = g_real.load()(handle, code, in, inLength, out, outLength, returned, overlapped);
    // The error code belongs to the call just made, so it is read before anything else can change
    // it.
    if (ok || GetLastError() != ERROR_NOT_SUPPORTED || !IsDeviceQuery(code, in, inLength, out))
        return ok;
    return AnswerUsb(out, outLength, returned);
}

}  // namespace

// Every import leads to the same DeviceIoControl of kernel32: one original serves all.
UsbProperty::UsbProperty(HMODULE dll, HMODULE diskLibrary)
    : m_dll(dll, "KERNEL32.dll", "DeviceIoControl", reinterpret_cast<const void*>(&OnDeviceIoControl)),
      m_tool(GetModuleHandleA(nullptr), "KERNEL32.dll", "DeviceIoControl",
             reinterpret_cast<const void*>(&OnDeviceIoControl)),
      m_diskLibrary(diskLibrary, "KERNEL32.dll", "DeviceIoControl", reinterpret_cast<const void*>(&OnDeviceIoControl))
{
    if (m_dll.active())
        g_real.store(m_dll.original_as<DeviceIoControlFn>());
}
