#include "device/usb_cmd.h"

#include <ntddscsi.h>

#include "framework/handle.h"

// The volume's owner closes it; a channel that goes away sends nothing.
C_USBCmd::~C_USBCmd() = default;

HANDLE C_USBCmd::GetHandle() const
{
    const core::Transport::Volume volume = m_commands.HeldVolume();
    return volume ? static_cast<HANDLE>(volume) : INVALID_HANDLE_VALUE;
}

BOOL C_USBCmd::SendCommand(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved)
{
    return Exchanged(device, cdb, direction, data, length, moved, false);
}

BOOL C_USBCmd::SendCommandDirect(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length,
                                 DWORD* moved)
{
    return Exchanged(device, cdb, direction, data, length, moved, true);
}

// An exchange refused before anything is sent leaves the last failure as it is; one that
// fails on the way records its own.
BOOL C_USBCmd::Exchanged(HANDLE device, const BYTE* cdb, int direction, void* data, DWORD length, DWORD* moved,
                         bool direct)
{
    if (direction != SCSI_IOCTL_DATA_IN && direction != SCSI_IOCTL_DATA_OUT)
        return FALSE;
    const auto way = direction == SCSI_IOCTL_DATA_IN ? core::DataDirection::In : core::DataDirection::Out;
    const core::DeviceResult result = m_commands.Exchange(CHandle::IsValid(device) ? device : nullptr, cdb, way,
                                                          static_cast<uint8_t*>(data), length, direct);
    if (!result.ok) {
        if (result.failure.fault != DeviceFault::None)
            m_lastFailure = result.failure;
        return FALSE;
    }
    if (moved)
        *moved = result.moved;
    return TRUE;
}

BOOL C_USBCmd::Kept(const core::DeviceResult& result)
{
    m_lastFailure = result.failure;
    return result.ok;
}
