// The vendor command set of the Tolva device, on the channel's held device.
#include "device/usb_cmd.h"

#include <ntddscsi.h>

#include <cstring>

#include "device/volume_io.h"

namespace {

constexpr int ERASE_POLLS_MAX = 1000;
constexpr DWORD ERASE_POLL_WAIT_MS = 100;
constexpr BYTE ERASE_DONE = 0;
constexpr BYTE ERASE_BUSY = 1;

}  // namespace

// 06, the command, the parameter least significant byte first, four zero bytes.
void C_USBCmd::BuildCdb(BYTE (&cdb)[CDB_LENGTH], BYTE command, DWORD parameter)
{
    std::memset(cdb, 0, sizeof(cdb));
    cdb[0] = VENDOR_OPCODE;
    cdb[1] = command;
    for (int i = 0; i < 4; ++i)
        cdb[2 + i] = static_cast<BYTE>(parameter >> (8 * i));
}

BOOL C_USBCmd::ShortCommand(HANDLE device, BYTE command, DWORD parameter, BYTE (&answer)[ANSWER_LENGTH],
                            DWORD* moved)
{
    BYTE cdb[CDB_LENGTH];
    BuildCdb(cdb, command, parameter);
    // Bytes the device does not send read as zero, never as an earlier answer's.
    std::memset(answer, 0, sizeof(answer));
    *moved = 0;
    return SendCommand(device, cdb, SCSI_IOCTL_DATA_IN, answer, sizeof(answer), moved);
}

BOOL C_USBCmd::ShortCommand(BYTE command, DWORD parameter)
{
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    return ShortCommand(m_hDevice, command, parameter, answer, &moved);
}

BOOL C_USBCmd::TransferBlocks(BYTE command, int direction, void* buffer, DWORD length, DWORD address, DWORD* count)
{
    if (!HoldsDevice() || !buffer || length == 0)
        return FALSE;
    if (!ShortCommand(CMD_SET_ADDRESS, address))
        return FALSE;
    BYTE cdb[CDB_LENGTH];
    BuildCdb(cdb, command, BLOCK_LENGTH);
    const DWORD blocks = length / BLOCK_LENGTH + (length % BLOCK_LENGTH ? 1 : 0);
    // 64 bits: counts the device reports cannot wrap the sum round to a small value.
    unsigned long long sum = 0;
    for (DWORD k = 0; k < blocks; ++k) {
        DWORD moved = 0;
        BYTE* block = static_cast<BYTE*>(buffer) + static_cast<size_t>(k) * BLOCK_LENGTH;
        if (!SendCommandDirect(m_hDevice, cdb, direction, block, BLOCK_LENGTH, &moved))
            return FALSE;
        sum += moved;
    }
    if (count)
        *count = sum > length ? length : static_cast<DWORD>(sum);
    return TRUE;
}

BOOL C_USBCmd::ReadBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesRead)
{
    return TransferBlocks(CMD_READ_BLOCK, SCSI_IOCTL_DATA_IN, buffer, length, address, bytesRead);
}

BOOL C_USBCmd::WriteBlocks(void* buffer, DWORD length, DWORD address, DWORD* bytesWritten)
{
    return TransferBlocks(CMD_WRITE_BLOCK, SCSI_IOCTL_DATA_OUT, buffer, length, address, bytesWritten);
}

BOOL C_USBCmd::RunProgram(int option1, int option2, DWORD address)
{
    if (!HoldsDevice() || !ShortCommand(CMD_SET_ADDRESS, address))
        return FALSE;
    const DWORD options = static_cast<BYTE>(option1) | (static_cast<DWORD>(static_cast<BYTE>(option2)) << 8);
    return ShortCommand(CMD_RUN, options);
}

BOOL C_USBCmd::SelectArea(int area, DWORD baseSector)
{
    if (!HoldsDevice())
        return FALSE;
    if (area == 1 && !ShortCommand(CMD_SET_ADDRESS, baseSector))
        return FALSE;
    return ShortCommand(CMD_SELECT_AREA, static_cast<BYTE>(area));
}

BOOL C_USBCmd::EraseFlash()
{
    if (!HoldsDevice())
        return FALSE;
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    if (!ShortCommand(m_hDevice, CMD_ERASE, 0, answer, &moved) || answer[0] != VENDOR_OPCODE ||
        answer[1] != CMD_ERASE)
        return FALSE;
    for (int poll = 0; poll < ERASE_POLLS_MAX; ++poll) {
        if (!ShortCommand(m_hDevice, CMD_ERASE_STATUS, 0, answer, &moved) || answer[0] != VENDOR_OPCODE ||
            answer[1] != CMD_ERASE_STATUS)
            return FALSE;
        if (answer[2] == ERASE_DONE)
            return TRUE;
        if (answer[2] != ERASE_BUSY)
            return FALSE;
        volume_io::Wait(ERASE_POLL_WAIT_MS);
    }
    return FALSE;
}

BOOL C_USBCmd::CheckDevice()
{
    if (!HoldsDevice())
        return FALSE;
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    if (!ShortCommand(m_hDevice, CMD_LINK, LINK_CHECK, answer, &moved))
        return FALSE;
    return moved == ANSWER_LENGTH && answer[0] == VENDOR_OPCODE && answer[1] == CMD_LINK;
}

BOOL C_USBCmd::EndTransfer()
{
    ShortCommand(CMD_LINK, LINK_END);
    return TRUE;
}
