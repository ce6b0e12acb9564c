// The vendor command set of the Tolva device, on the channel's held device: the core's,
// with each operation's failure kept as the last one.
#include "device/usb_cmd.h"

BOOL C_USBCmd::ReadBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesRead)
{
    const core::DeviceResult result = m_commands.ReadBlocks(static_cast<uint8_t*>(buffer), length, address);
    if (result.ok && bytesRead)
        *bytesRead = result.moved;
    return Kept(result);
}

BOOL C_USBCmd::WriteBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesWritten)
{
    const core::DeviceResult result = m_commands.WriteBlocks(static_cast<uint8_t*>(buffer), length, address);
    if (result.ok && bytesWritten)
        *bytesWritten = result.moved;
    return Kept(result);
}

BOOL C_USBCmd::RunProgram(int option1, int option2, DWORD address)
{
    return Kept(m_commands.RunProgram(option1, option2, address));
}

BOOL C_USBCmd::SelectArea(int area, DWORD baseSector) { return Kept(m_commands.SelectArea(area, baseSector)); }

BOOL C_USBCmd::EraseFlash() { return Kept(m_commands.EraseFlash()); }

BOOL C_USBCmd::CheckDevice() { return Kept(m_commands.CheckDevice()); }

BOOL C_USBCmd::EndTransfer()
{
    m_commands.EndTransfer();
    return TRUE;
}
