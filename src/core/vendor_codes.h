// The vendor command set's wire values: byte 0 of every command, byte 1 the command, and
// the sub-codes of CMD_LINK in byte 2.
#pragma once
#include <cstdint>

namespace core::vendor {

constexpr uint8_t OPCODE = 0x06;
constexpr uint8_t CMD_LINK = 0x51;
constexpr uint8_t CMD_ERASE = 0x53;
constexpr uint8_t CMD_SET_ADDRESS = 0x55;
constexpr uint8_t CMD_ERASE_STATUS = 0x56;
constexpr uint8_t CMD_RUN = 0x60;
constexpr uint8_t CMD_SELECT_AREA = 0x62;
constexpr uint8_t CMD_READ_BLOCK = 0x71;
constexpr uint8_t CMD_WRITE_BLOCK = 0x72;
constexpr uint8_t LINK_PROBE = 1;
constexpr uint8_t LINK_RELEASE = 2;
constexpr uint8_t LINK_CHECK = 3;
constexpr uint8_t LINK_END = 4;

// 06, the command, the parameter least significant byte first, four zero bytes.
inline void BuildCdb(uint8_t (&cdb)[10], uint8_t command, uint32_t parameter)
{
    cdb[0] = OPCODE;
    cdb[1] = command;
    for (int i = 0; i < 4; ++i)
        cdb[2 + i] = static_cast<uint8_t>(parameter >> (8 * i));
    for (int i = 6; i < 10; ++i)
        cdb[i] = 0;
}

}  // namespace core::vendor
