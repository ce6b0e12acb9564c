// The removable-disk job's plan as tables: where each image goes, the size the disk must
// have, and every refusal of a layout or a disk.
#include "core/disk_plan.h"

#include <gtest/gtest.h>

#include "file_table.h"

namespace {

constexpr uint64_t GIB4 = uint64_t{1} << 32;

core::DiskJobSetup JobSetup()
{
    core::DiskJobSetup setup;
    setup.image1 = "one.img";
    setup.image2 = "two.img";
    setup.image3 = "three.img";
    setup.image2Offset = 0x100000;
    setup.image2Length = 0x200000;
    setup.image3Length = 5000;
    return setup;
}

struct Placed {
    int step;
    const char* file;
    uint32_t address;
};

void ExpectPlaced(const core::DiskPlan& plan, const std::vector<Placed>& expected)
{
    ASSERT_EQ(plan.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plan.steps[i].step, expected[i].step);
        EXPECT_EQ(plan.steps[i].file, expected[i].file);
        EXPECT_EQ(plan.steps[i].address, expected[i].address);
        EXPECT_EQ(plan.steps[i].direction, core::Direction::Write);
    }
}

}  // namespace

TEST(DiskPlan, ImagesGoWhereTheCallPutsThem)
{
    const core::DiskPlan all = core::PlanDiskJob(JobSetup());
    ExpectPlaced(all, {{0, "one.img", 0}, {1, "two.img", 0x100000}, {2, "three.img", 0x300000}});
    EXPECT_EQ(all.requiredBytes, 0x300000u + 5000);

    // Without a second image the third one starts at the second's offset, and the room
    // given to the second still counts towards the size the disk needs.
    core::DiskJobSetup noSecond = JobSetup();
    noSecond.image2.clear();
    const core::DiskPlan plan = core::PlanDiskJob(noSecond);
    ExpectPlaced(plan, {{0, "one.img", 0}, {2, "three.img", 0x100000}});
    EXPECT_EQ(plan.requiredBytes, 0x300000u + 5000);

    // A third image that could not be measured adds nothing.
    core::DiskJobSetup onlyFirst = JobSetup();
    onlyFirst.image2.clear();
    onlyFirst.image3.clear();
    onlyFirst.image3Length = -1;
    const core::DiskPlan first = core::PlanDiskJob(onlyFirst);
    ExpectPlaced(first, {{0, "one.img", 0}});
    EXPECT_EQ(first.requiredBytes, 0x300000u);
}

TEST(DiskPlan, SizeRefusals)
{
    const struct {
        const char* name;
        void (*change)(core::DiskJobSetup&);
        std::map<std::string, uint64_t> lengths;
        std::optional<uint32_t> diskBytes;
        std::string refusal;
    } cases[] = {
        {"fits", [](core::DiskJobSetup&) {}, {{"one.img", 0x100000}}, 0x400000, ""},
        {"exactly the size needed", [](core::DiskJobSetup&) {}, {}, 0x300000 + 5000, ""},
        {"no size from the disk", [](core::DiskJobSetup&) {}, {}, std::nullopt, core::DISK_NO_SIZE},
        {"one byte short", [](core::DiskJobSetup&) {}, {}, 0x300000 + 4999, "Flash size (3MB) not enough."},
        {"a disk of 4 GiB or more reads as the largest size", [](core::DiskJobSetup&) {}, {}, 0xFFFFFFFF, ""},
        {"offset and room beyond 4 GiB",
         [](core::DiskJobSetup& s) {
             s.image2Offset = 0xFFFF0000;
             s.image2Length = 0x10000;
             s.image3Length = -1;
         },
         {},
         0xFFFFFFFF,
         core::DISK_LAYOUT_TOO_LARGE},
        {"the first image of 4 GiB", [](core::DiskJobSetup&) {}, {{"one.img", GIB4}}, 0xFFFFFFFF,
         core::DISK_LAYOUT_TOO_LARGE},
        {"the second image ends beyond 4 GiB", [](core::DiskJobSetup& s) { s.image2Offset = 0xFFF00000; },
         {{"two.img", 0x100001}},
         0xFFFFFFFF,
         core::DISK_LAYOUT_TOO_LARGE},
        {"the third image ends beyond 4 GiB", [](core::DiskJobSetup& s) { s.image3Length = 0; },
         {{"three.img", GIB4 - 0x300000}},
         0xFFFFFFFF,
         core::DISK_LAYOUT_TOO_LARGE},
        {"the last byte that 32 bits reach", [](core::DiskJobSetup& s) { s.image3Length = 0; },
         {{"three.img", GIB4 - 1 - 0x300000}},
         0xFFFFFFFF,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::DiskJobSetup setup = JobSetup();
        c.change(setup);
        const FileTable files(c.lengths);
        EXPECT_EQ(core::DiskSizeRefusal(core::PlanDiskJob(setup), files, c.diskBytes), c.refusal);
        // Every image is measured, once, in order, unless the disk gave no size.
        const std::vector<std::string> all = {"one.img", "two.img", "three.img"};
        EXPECT_EQ(files.asked(), c.diskBytes ? all : std::vector<std::string>{});
    }
}

TEST(DiskPlan, AStepThatGrewPastTheLastPosition)
{
    EXPECT_TRUE(core::DiskStepFits(0, GIB4 - 1));
    EXPECT_FALSE(core::DiskStepFits(0, GIB4));
    EXPECT_TRUE(core::DiskStepFits(0xFFFFF000, 0xFFF));
    EXPECT_FALSE(core::DiskStepFits(0xFFFFF000, 0x1000));
}
