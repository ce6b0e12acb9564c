#include "core/transport.h"

#include "core/block_exchange.h"

namespace core {

BlockReply Transport::SendBlock(Volume volume, const BlockCommands& block, Clock& clock)
{
    return SendBlockWith(
        block, [&](const Command& command) { return Send(volume, command); }, [&] { return clock.Ticks(); });
}

}  // namespace core
