// The vendor command set of the Tolva device, on the channel's held device.
#include "device/usb_cmd.h"

#include <ntddscsi.h>

#include <algorithm>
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
    return ShortCommand(m_hDevice.Get(), command, parameter, answer, &moved);
}

BOOL C_USBCmd::TransferBlocks(BYTE command, int direction, void* buffer, DWORD length, DWORD address, DWORD* count)
{
    m_lastFailure = {};
    if (!HoldsDevice() || !buffer || length == 0)
        return FALSE;
    if (!ShortCommand(CMD_SET_ADDRESS, address))
        return FALSE;
    BYTE cdb[CDB_LENGTH];
    BuildCdb(cdb, command, CHANNEL_BLOCK_LENGTH);
    const DWORD blocks = length / CHANNEL_BLOCK_LENGTH + (length % CHANNEL_BLOCK_LENGTH ? 1 : 0);
    for (DWORD k = 0; k < blocks; ++k) {
        DWORD moved = 0;
        const DWORD done = k * CHANNEL_BLOCK_LENGTH;
        BYTE* block = static_cast<BYTE*>(buffer) + done;
        if (!SendCommandDirect(m_hDevice.Get(), cdb, direction, block, CHANNEL_BLOCK_LENGTH, &moved))
            return FALSE;
        // Each command answers for its own share: a short one leaves a hole (or stale
        // bytes) that a full count of the next one must not cover up.
        const DWORD share = std::min(CHANNEL_BLOCK_LENGTH, length - done);
        if (moved < share || moved > CHANNEL_BLOCK_LENGTH) {
            C_USBFailure failure;
            failure.fault = DeviceFault::Short;
            failure.expected = share;
            failure.moved = moved;
            return Failed(cdb, failure);
        }
    }
    if (count)
        *count = length;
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
    m_lastFailure = {};
    if (!HoldsDevice() || !ShortCommand(CMD_SET_ADDRESS, address))
        return FALSE;
    const DWORD options = static_cast<BYTE>(option1) | (static_cast<DWORD>(static_cast<BYTE>(option2)) << 8);
    return ShortCommand(CMD_RUN, options);
}

bool C_USBCmd::RunRequestLost() const
{
    // A request that ran out its whole time-out was not taken away by a chip leaving the
    // bus: the chip neither answered nor left, and still sits in its loader.
    return m_lastFailure.fault == DeviceFault::Request && m_lastFailure.command == CMD_RUN &&
           m_lastFailure.error != ERROR_SEM_TIMEOUT;
}

BOOL C_USBCmd::SelectArea(int area, DWORD baseSector)
{
    m_lastFailure = {};
    if (!HoldsDevice())
        return FALSE;
    if (area == 1 && !ShortCommand(CMD_SET_ADDRESS, baseSector))
        return FALSE;
    return ShortCommand(CMD_SELECT_AREA, static_cast<BYTE>(area));
}

BOOL C_USBCmd::EraseFlash()
{
    m_lastFailure = {};
    if (!HoldsDevice())
        return FALSE;
    BYTE answer[ANSWER_LENGTH];
    if (!EchoedCommand(CMD_ERASE, answer))
        return FALSE;
    for (int poll = 0; poll < ERASE_POLLS_MAX; ++poll) {
        if (!EchoedCommand(CMD_ERASE_STATUS, answer))
            return FALSE;
        if (answer[2] == ERASE_DONE)
            return TRUE;
        if (answer[2] != ERASE_BUSY)
            return AnswerFailed(CMD_ERASE_STATUS, ANSWER_LENGTH);
        volume_io::Wait(ERASE_POLL_WAIT_MS);
    }
    return AnswerFailed(CMD_ERASE_STATUS, ANSWER_LENGTH);
}

BOOL C_USBCmd::CheckDevice()
{
    m_lastFailure = {};
    if (!HoldsDevice())
        return FALSE;
    BYTE answer[ANSWER_LENGTH];
    DWORD moved = 0;
    if (!ShortCommand(m_hDevice.Get(), CMD_LINK, LINK_CHECK, answer, &moved))
        return FALSE;
    if (moved != ANSWER_LENGTH || answer[0] != VENDOR_OPCODE || answer[1] != CMD_LINK)
        return AnswerFailed(CMD_LINK, moved);
    return TRUE;
}

// A short command whose answer must echo its first two bytes.
BOOL C_USBCmd::EchoedCommand(BYTE command, BYTE (&answer)[ANSWER_LENGTH])
{
    DWORD moved = 0;
    if (!ShortCommand(m_hDevice.Get(), command, 0, answer, &moved))
        return FALSE;
    if (answer[0] != VENDOR_OPCODE || answer[1] != command)
        return AnswerFailed(command, moved);
    return TRUE;
}

BOOL C_USBCmd::AnswerFailed(BYTE command, DWORD moved)
{
    m_lastFailure = {};
    m_lastFailure.fault = DeviceFault::Answer;
    m_lastFailure.command = command;
    m_lastFailure.expected = ANSWER_LENGTH;
    m_lastFailure.moved = moved;
    return FALSE;
}

BOOL C_USBCmd::EndTransfer()
{
    const C_USBFailure kept = m_lastFailure;
    ShortCommand(CMD_LINK, LINK_END);
    m_lastFailure = kept;
    return TRUE;
}
