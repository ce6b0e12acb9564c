// The vendor command set of the Tolva device, on the channel's held device.
#include "core/vendor_commands.h"

#include "core/block_path.h"
#include "core/storage_units.h"
#include "core/vendor_codes.h"

namespace core {

namespace {

constexpr int ERASE_POLLS_MAX = 1000;
constexpr uint32_t ERASE_POLL_WAIT_MS = 100;
constexpr uint8_t ERASE_DONE = 0;
constexpr uint8_t ERASE_BUSY = 1;

}  // namespace

TOLVA_BLOCK_PATH DeviceResult VendorCommands::TransferBlocks(uint8_t command, DataDirection direction,
                                                             uint8_t* buffer, uint32_t length, uint32_t address)
{
    if (!HoldsDevice() || !buffer || length == 0)
        return {};
    uint8_t setAddress[CDB_LENGTH];
    vendor::BuildCdb(setAddress, vendor::CMD_SET_ADDRESS, address);
    uint8_t unit[CDB_LENGTH];
    vendor::BuildCdb(unit, command, CHANNEL_BLOCK_LENGTH);
    // Bytes the device does not send read as zero, never as an earlier answer's.
    Answer answer = {};
    const BlockCommands block{setAddress, answer, ANSWER_LENGTH, unit, direction, buffer, length,
                              CHANNEL_BLOCK_LENGTH};
    const BlockReply reply = m_transport.SendBlock(m_hDevice.Get(), block, m_clock);
    if (reply.passed)
        return {true, length, {}};
    return BlockFailure(block, reply);
}

TOLVA_BLOCK_PATH DeviceResult VendorCommands::ReadBlocks(uint8_t* buffer, uint32_t length, uint32_t address)
{
    return TransferBlocks(vendor::CMD_READ_BLOCK, DataDirection::In, buffer, length, address);
}

TOLVA_BLOCK_PATH DeviceResult VendorCommands::WriteBlocks(uint8_t* buffer, uint32_t length, uint32_t address)
{
    return TransferBlocks(vendor::CMD_WRITE_BLOCK, DataDirection::Out, buffer, length, address);
}

DeviceResult VendorCommands::RunProgram(int option1, int option2, uint32_t address)
{
    if (!HoldsDevice())
        return {};
    if (DeviceResult set = ShortCommand(vendor::CMD_SET_ADDRESS, address); !set.ok)
        return set;
    const uint32_t options = static_cast<uint8_t>(option1) | (uint32_t{static_cast<uint8_t>(option2)} << 8);
    return ShortCommand(vendor::CMD_RUN, options);
}

bool VendorCommands::RunRequestLost(const DeviceFailure& failure)
{
    // A request that ran out its whole time-out was not taken away by a chip leaving the
    // bus: the chip neither answered nor left, and still sits in its loader.
    return failure.fault == DeviceFault::Request && failure.command == vendor::CMD_RUN &&
           failure.error != REQUEST_TIMED_OUT;
}

DeviceResult VendorCommands::SelectArea(int area, uint32_t baseSector)
{
    if (!HoldsDevice())
        return {};
    if (area == 1) {
        if (DeviceResult set = ShortCommand(vendor::CMD_SET_ADDRESS, baseSector); !set.ok)
            return set;
    }
    return ShortCommand(vendor::CMD_SELECT_AREA, static_cast<uint8_t>(area));
}

DeviceResult VendorCommands::EraseFlash()
{
    if (!HoldsDevice())
        return {};
    Answer answer;
    if (DeviceResult erase = EchoedCommand(vendor::CMD_ERASE, answer); !erase.ok)
        return erase;
    for (int poll = 0; poll < ERASE_POLLS_MAX; ++poll) {
        if (DeviceResult status = EchoedCommand(vendor::CMD_ERASE_STATUS, answer); !status.ok)
            return status;
        if (answer[2] == ERASE_DONE)
            return {true, 0, {}};
        if (answer[2] != ERASE_BUSY)
            return CountFailure(vendor::CMD_ERASE_STATUS, DeviceFault::Answer, ANSWER_LENGTH, ANSWER_LENGTH);
        m_clock.Wait(ERASE_POLL_WAIT_MS);
    }
    return CountFailure(vendor::CMD_ERASE_STATUS, DeviceFault::Answer, ANSWER_LENGTH, ANSWER_LENGTH);
}

DeviceResult VendorCommands::CheckDevice()
{
    if (!HoldsDevice())
        return {};
    Answer answer;
    const DeviceResult link = ShortCommand(m_hDevice.Get(), vendor::CMD_LINK, vendor::LINK_CHECK, answer);
    if (!link.ok)
        return link;
    if (link.moved != ANSWER_LENGTH || answer[0] != vendor::OPCODE || answer[1] != vendor::CMD_LINK)
        return CountFailure(vendor::CMD_LINK, DeviceFault::Answer, ANSWER_LENGTH, link.moved);
    return link;
}

// A short command whose answer must echo its first two bytes.
DeviceResult VendorCommands::EchoedCommand(uint8_t command, Answer& answer)
{
    const DeviceResult result = ShortCommand(m_hDevice.Get(), command, 0, answer);
    if (!result.ok)
        return result;
    if (answer[0] != vendor::OPCODE || answer[1] != command)
        return CountFailure(command, DeviceFault::Answer, ANSWER_LENGTH, result.moved);
    return result;
}

void VendorCommands::EndTransfer() { ShortCommand(vendor::CMD_LINK, vendor::LINK_END); }

}  // namespace core
