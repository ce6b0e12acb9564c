// --usb-property: the storage-property answer that Wine lacks for a drive mapped to a
// device. Wine answers IOCTL_STORAGE_QUERY_PROPERTY only on drives that map to folders;
// on a device it fails with ERROR_NOT_SUPPORTED, so the DLL could never see a USB bus.
// Attached at the DLL's import of DeviceIoControl, and at the tool's own (its list of
// devices reads the same descriptor), and at USBDisk.dll's when the tool has loaded it
// (the library judges the disk by the same descriptor): that one failure becomes the
// descriptor of a USB disk; every other request, the SCSI pass-through included, and
// every other answer go to and come from Wine unchanged.
#pragma once
#include <windows.h>

#include "import_patch.h"

class UsbProperty {
public:
    // `diskLibrary`: USBDisk.dll, or null when it is not loaded.
    UsbProperty(HMODULE dll, HMODULE diskLibrary);
    UsbProperty(const UsbProperty&) = delete;
    UsbProperty& operator=(const UsbProperty&) = delete;

    bool active() const { return m_dll.active() && m_tool.active(); }

private:
    ImportPatch m_dll;
    ImportPatch m_tool;
    ImportPatch m_diskLibrary;
};
