// The one block mover of both jobs: a step's file in blocks of 4096 bytes, each moved by
// the job's own rule, with progress after every block. A cancel request stops the step
// before a full block; the last block (what is left, perhaps nothing) is moved whatever
// it says, since it finishes the file.
#pragma once
#include <cstdint>

#include "core/transfer_buffers.h"

namespace core {

// One block of a step: `length` bytes, `done` bytes into the file; the `index`-th full
// block, or the file's last one.
struct StepBlock {
    uint32_t done;
    uint32_t length;
    uint32_t index;
    bool last;
};

// What a job does with each block of a step.
class BlockRule {
public:
    virtual ~BlockRule() = default;
    virtual bool Cancelled() const = 0;
    // Moves one block through the step's buffers; false ends the step, which has then
    // said why.
    virtual bool Move(const StepBlock& block, TransferBuffers& buffers) = 0;
    // The bytes of the step done after a block, out of `total`; `last` after the last one.
    virtual void Moved(uint32_t done, uint32_t total, bool last) = 0;
};

// How a run of blocks ended: all of them moved, or the block `done` bytes into the file
// failed (or a cancel stopped the step before it).
struct BlockRun {
    bool moved = false;
    uint32_t done = 0;
};

BlockRun MoveBlocks(uint32_t total, TransferBuffers& buffers, BlockRule& rule);

}  // namespace core
