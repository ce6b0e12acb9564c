// Sense data of both formats, and bytes that are no sense data, as a table of raw bytes.
#include "core/sense.h"

#include <gtest/gtest.h>

#include <vector>

TEST(NormalizeSense, FixedDescriptorAndNone)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t length;  // what the transport says came back
        core::SenseValues expected;
    } cases[] = {
        {"fixed, current", {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x02}, 14, {true, 3, 0x11, 0x02}},
        {"fixed, deferred, valid bit set", {0xF1, 0, 0x45, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x00}, 14,
         {true, 5, 0x0C, 0}},
        {"descriptor, current", {0x72, 0x05, 0x24, 0x01}, 4, {true, 5, 0x24, 0x01}},
        {"descriptor, deferred", {0x73, 0x1B, 0x3A, 0x00}, 4, {true, 0x0B, 0x3A, 0}},
        {"fixed, cut short before its codes", {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x02}, 8,
         {true, 3, 0, 0}},
        {"no sense data", {0x00, 0x05, 0x24}, 3, {}},
        {"a vendor format", {0x7F, 0x05, 0x24, 0x01}, 4, {}},
        {"nothing came back", {0x70, 0, 0x03}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::SenseValues got = core::NormalizeSense(c.bytes.data(), c.length);
        EXPECT_EQ(got.valid, c.expected.valid);
        EXPECT_EQ(got.key, c.expected.key);
        EXPECT_EQ(got.asc, c.expected.asc);
        EXPECT_EQ(got.ascq, c.expected.ascq);
    }
    EXPECT_FALSE(core::NormalizeSense(nullptr, 18).valid);
}
