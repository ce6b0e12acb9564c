#include "core/block_mover.h"

#include "core/block_path.h"
#include "core/storage_units.h"

namespace core {

TOLVA_BLOCK_PATH BlockRun MoveBlocks(uint32_t total, TransferBuffers& buffers, BlockRule& rule)
{
    uint32_t remaining = total;
    for (uint32_t index = 0; remaining > TRANSFER_BLOCK_SIZE; ++index) {
        const uint32_t done = total - remaining;
        if (rule.Cancelled() || !rule.Move({done, TRANSFER_BLOCK_SIZE, index, false}, buffers))
            return {false, done};
        remaining -= TRANSFER_BLOCK_SIZE;
        rule.Moved(total - remaining, total, false);
    }
    const uint32_t done = total - remaining;
    if (!rule.Move({done, remaining, 0, true}, buffers))
        return {false, done};
    rule.Moved(total, total, true);
    return {true, total};
}

}  // namespace core
