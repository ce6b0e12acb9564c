#include "tool_session.h"

#include "device_list.h"

std::string ToolSession::Present(std::string& error)
{
    if (station)
        station->Poll();
    // The DLL lists the device its channel holds from the last job without asking it
    // again; a device taken off since then has no volume any more.
    std::string present;
    for (char letter : PresentDevices(dll, error)) {
        if (VolumePresent(letter))
            present += letter;
    }
    return present;
}

bool ToolSession::Select(char letter)
{
    if (station && letter)
        station->Drive(letter);
    record.drive = letter;
    return dll.SelectDeviceDrive(letter) == 0;
}
