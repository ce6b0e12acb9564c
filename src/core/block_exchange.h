// How the channel sends a block and judges each reply on the way: the rules that every
// transport's SendBlock keeps, whichever way it sends the commands.
#pragma once
#include <algorithm>
#include <cstdint>

#include "core/transport.h"

namespace core {

constexpr uint8_t SCSI_STATUS_GOOD = 0x00;
// The tick count moves in steps of 10 to 16 ms; a request is counted as having run out
// its time-out from this much before it.
constexpr uint32_t TIMEOUT_MARGIN_MS = 100;

// A request that ran out its time-out failed, whatever its reply says. Windows' port
// driver fails it (ERROR_SEM_TIMEOUT); Wine's pass-through drops the kernel's host status
// and returns it as GOOD with every byte counted, though the device never answered and
// was reset. Only the clock tells.
inline bool RanOutOfTime(uint32_t startedTicks, uint32_t endedTicks)
{
    return endedTicks - startedTicks >= COMMAND_TIMEOUT_SECONDS * 1000 - TIMEOUT_MARGIN_MS;
}

// Whether a reply lets a block go on: the request was delivered and answered in time with
// GOOD, and the device reports between `least` and `most` bytes moved. A device that took
// a unit's data and could not store it still reports the whole count: only the status
// tells.
inline bool ReplyPasses(const Reply& reply, uint32_t startedTicks, uint32_t endedTicks, uint32_t least,
                        uint32_t most)
{
    return reply.delivered && !RanOutOfTime(startedTicks, endedTicks) && reply.scsiStatus == SCSI_STATUS_GOOD &&
           reply.moved >= least && reply.moved <= most;
}

// What the unit `done` bytes into a block must move: a whole unit, or what is left of the
// length for the last one.
inline uint32_t UnitShare(const BlockCommands& block, uint32_t done)
{
    return std::min(block.unitLength, block.length - done);
}

// SendBlock's one way: `send(command)` sends a command and returns its reply, `ticks()`
// reads the clock. The set-address answers at most its answer's length; each unit must
// move its share of the block and no more than a unit: a short one leaves a hole, or stale bytes, that a full
// count of the next must not cover up. The commands follow each other at once, so each is
// timed from the reading that ended the one before.
template <typename SendFn, typename TicksFn>
BlockReply SendBlockWith(const BlockCommands& block, SendFn&& send, TicksFn&& ticks)
{
    BlockReply reply;
    reply.ended = ticks();
    const auto sendOne = [&](const Command& command, uint32_t least, uint32_t most) {
        reply.started = reply.ended;
        reply.last = send(command);
        reply.ended = ticks();
        ++reply.sent;
        return ReplyPasses(reply.last, reply.started, reply.ended, least, most);
    };
    const Command setAddress{block.setAddressCdb, DataDirection::In, block.answer, block.answerLength, false};
    if (!sendOne(setAddress, 0, block.answerLength))
        return reply;
    for (uint32_t done = 0; done < block.length; done += block.unitLength) {
        const Command unit{block.unitCdb, block.direction, block.data + done, block.unitLength, true};
        if (!sendOne(unit, UnitShare(block, done), block.unitLength))
            return reply;
    }
    reply.passed = true;
    return reply;
}

}  // namespace core
