// The one block mover: which blocks a step moves, where a cancel stops it, and what a
// failed block leaves, as a table over file lengths.
#include "core/block_mover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call the mover makes, as text: "c" a cancel check, "m0+4096" a move of
// the block 0 bytes in of 4096 bytes ("L" for the last), "p4096/9000" progress.
class RecordingRule : public core::BlockRule {
public:
    int cancelAfter = -1;  // the cancel request arrives after this many moves
    int failAt = -1;       // the move with this index fails
    mutable std::vector<std::string> calls;

    bool Cancelled() const override
    {
        calls.push_back("c");
        return cancelAfter >= 0 && m_moves >= cancelAfter;
    }
    bool Move(const core::StepBlock& block, core::TransferBuffers& buffers) override
    {
        EXPECT_TRUE(buffers.IsAllocated());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers.FileBlock()) % core::TRANSFER_BUFFER_ALIGNMENT, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers.DeviceBlock()) % core::TRANSFER_BUFFER_ALIGNMENT, 0u);
        std::string call = block.last ? "L" : "m";
        call += std::to_string(block.done);
        call += '+';
        call += std::to_string(block.length);
        calls.push_back(call);
        if (!block.last) {
            EXPECT_EQ(block.index * core::TRANSFER_BLOCK_SIZE, block.done);
        }
        return m_moves++ != failAt;
    }
    void Moved(uint32_t done, uint32_t total, bool last) override
    {
        std::string call = last ? "P" : "p";
        call += std::to_string(done);
        call += '/';
        call += std::to_string(total);
        calls.push_back(call);
    }

private:
    int m_moves = 0;
};

}  // namespace

TEST(BlockMover, BlocksCancelsAndFailures)
{
    const struct {
        const char* name;
        uint32_t total;
        int cancelAfter;
        int failAt;
        bool moved;
        uint32_t done;
        std::vector<std::string> calls;
    } cases[] = {
        {"an empty file moves its empty last block", 0, -1, -1, true, 0, {"L0+0", "P0/0"}},
        {"one block exactly is the last one", 4096, -1, -1, true, 4096, {"L0+4096", "P4096/4096"}},
        {"two and a bit", 9000, -1, -1, true, 9000,
         {"c", "m0+4096", "p4096/9000", "c", "m4096+4096", "p8192/9000", "L8192+808", "P9000/9000"}},
        {"a cancel stops before a full block", 9000, 1, -1, false, 4096, {"c", "m0+4096", "p4096/9000", "c"}},
        {"the last block is moved whatever a cancel says", 4097, 1, -1, true, 4097,
         {"c", "m0+4096", "p4096/4097", "L4096+1", "P4097/4097"}},
        {"a failed full block", 9000, -1, 1, false, 4096, {"c", "m0+4096", "p4096/9000", "c", "m4096+4096"}},
        {"a failed last block", 4097, -1, 1, false, 4096, {"c", "m0+4096", "p4096/4097", "L4096+1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRule rule;
        rule.cancelAfter = c.cancelAfter;
        rule.failAt = c.failAt;
        core::TransferBuffers buffers;
        const core::BlockRun run = core::MoveBlocks(c.total, buffers, rule);
        EXPECT_EQ(run.moved, c.moved);
        EXPECT_EQ(run.done, c.done);
        EXPECT_EQ(rule.calls, c.calls);
    }
}
