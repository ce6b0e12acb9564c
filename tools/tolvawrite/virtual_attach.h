// --virtual DIR: the virtual Tolva device in place of the real one, attached at the
// loaded DLL's imports of CreateFileA, DeviceIoControl and CloseHandle. Its memory, areas
// and state are files in DIR, so that a later run sees what an earlier one wrote. The
// clock stays real: the device only takes a short while to come back after it starts
// the boot loader.
#pragma once
#include <windows.h>

#include <string>

#include "virtual_device.h"

class VirtualAttach {
public:
    VirtualAttach(HMODULE dll, const std::string& folder);
    VirtualAttach(const VirtualAttach&) = delete;
    VirtualAttach& operator=(const VirtualAttach&) = delete;

    // Empty when the device is attached, else the reason.
    const std::string& error() const { return m_error; }

private:
    std::string m_error;
    VirtualDevice m_device;
};

// DIR is a folder, or can become one (its parent exists): one line for the user, or empty.
std::string CheckVirtualFolder(const std::string& folder);
