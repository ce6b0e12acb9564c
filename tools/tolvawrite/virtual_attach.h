// --virtual DIR: the virtual Tolva device in place of the real one, attached at the
// loaded DLL's imports of CreateFileA, DeviceIoControl and CloseHandle. Its memory, areas
// and state are files in DIR, so that a later run sees what an earlier one wrote. The
// clock stays real: the device only takes a short while to come back after it starts
// the boot loader. Unplugged, the device is on no drive letter: every search of the DLL
// fails, and the clock of the DLL is a fake one, so that its 20 one-second waits for the
// device pass at once.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "fake_clock.h"
#include "virtual_device.h"

class VirtualAttach {
public:
    // `commandLog`: a file for the device's command log, or empty for none.
    VirtualAttach(HMODULE dll, const std::string& folder, bool unplugged, const std::string& commandLog);
    VirtualAttach(const VirtualAttach&) = delete;
    VirtualAttach& operator=(const VirtualAttach&) = delete;

    // Empty when the device is attached, else the reason.
    const std::string& error() const { return m_error; }

private:
    std::string m_error;
    VirtualDevice m_device;
    std::unique_ptr<FakeClock> m_clock;  // unplugged only
};

// DIR is a folder, or can become one (its parent exists): one line for the user, or empty.
std::string CheckVirtualFolder(const std::string& folder);
