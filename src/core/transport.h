// How the core reaches a device: one command with its data phase at a time, on a volume
// the transport found and opened. The Windows side sends it through SCSI pass-through on
// a drive letter's volume; a test sends it straight into the Tolva model.
#pragma once
#include <cstdint>

#include "core/clock.h"

namespace core {

enum class DataDirection : uint8_t { In, Out };

// The time the device is given to answer one command.
constexpr uint32_t COMMAND_TIMEOUT_SECONDS = 100;
constexpr uint8_t CDB_LENGTH = 10;
// The most a command sent through the request's own copy of its data may carry.
constexpr uint32_t BUFFERED_DATA_MAX = 512;

// One command: its CDB, and its data phase of `length` bytes in `data`.
struct Command {
    const uint8_t* cdb;  // CDB_LENGTH bytes
    DataDirection direction;
    uint8_t* data;
    uint32_t length;
    // The data move in place, in `data` (the blocks); otherwise through the request's own
    // copy, of at most BUFFERED_DATA_MAX bytes, back into `data` only when the command
    // succeeded with no more than `length` bytes.
    bool direct;
};

constexpr uint32_t SENSE_BYTES = 32;

// What came back from one command.
struct Reply {
    bool delivered = false;  // false: the request itself failed, for the reason in `error`
    uint32_t error = 0;      // the system's error code of a failed request
    uint8_t scsiStatus = 0;  // the device's status (0 GOOD, 2 CHECK CONDITION)
    uint32_t moved = 0;      // the bytes of the data phase the device reports moved
    uint8_t senseLength = 0;
    uint8_t sense[SENSE_BYTES] = {};
};

// A block of the channel: its set-address command with an answer of `answerLength`
// bytes, then one direct command per started unit of the `length` bytes at `data`, each
// of `unitLength` bytes, with the same CDB.
struct BlockCommands {
    const uint8_t* setAddressCdb;  // CDB_LENGTH bytes
    uint8_t* answer;
    uint32_t answerLength;
    const uint8_t* unitCdb;  // CDB_LENGTH bytes
    DataDirection direction;  // of the units
    uint8_t* data;            // the length raised to whole units
    uint32_t length;
    uint32_t unitLength;
};

// How a block ended: the commands sent (the set-address first), whether every one of
// them passed, and the last one's reply with the clock readings before and after it.
struct BlockReply {
    uint32_t sent = 0;
    bool passed = false;
    Reply last;
    uint32_t started = 0;
    uint32_t ended = 0;
};

class Transport {
public:
    // A volume the transport opened; its own value, never looked into by the core.
    using Volume = void*;

    virtual ~Transport() = default;
    // Opens the volume of drive index `drive` (2 for C: .. 25 for Z:); null when the drive
    // has none. The device is sent nothing.
    virtual Volume OpenVolume(int drive) = 0;
    // Whether the storage stack puts `volume` on the USB bus: what a search for the device
    // looks at before it sends a command. The device is sent nothing.
    virtual bool OnUsbBus(Volume volume) = 0;
    // Closes a volume it opened, without sending the device anything.
    virtual void CloseVolume(Volume volume) = 0;
    virtual Reply Send(Volume volume, const Command& command) = 0;
    // Sends a block's commands in order, each as Send does, reading `clock` before the
    // first and after each; stops after the first whose reply does not pass (see
    // ReplyPasses in block_exchange.h). This one goes through Send; the Windows side
    // sends a block from one call of its own, by the same rule (SendBlockWith).
    virtual BlockReply SendBlock(Volume volume, const BlockCommands& block, Clock& clock);
};

}  // namespace core
