// The device job's plan as tables: the steps of every operation, and every refusal with
// what the plan measured before it.
#include "core/device_plan.h"

#include <gtest/gtest.h>

#include "core/call_refusals.h"
#include "core/job_modes.h"
#include "file_table.h"

using core::Direction;
using core::PlanStep;

namespace {

constexpr uint64_t GIB4 = uint64_t{1} << 32;

core::DeviceJobSetup JobSetup(int operation)
{
    core::DeviceJobSetup setup;
    setup.operation = operation;
    setup.ubpPath = "ubp.bin";
    setup.writerPath = "writer.bin";
    setup.sysImage1 = "sys1.img";
    setup.sysImage2 = "sys2.img";
    setup.upload1File = "up1.img";
    setup.upload2File = "up2.img";
    setup.sysImage1Sectors = 100;
    setup.sysImage2Sectors = 50;
    setup.sysDiskBase = 8;
    setup.diskOffset = 4096;  // sector 8
    setup.ubpAddress = 0xFFE7A000;
    return setup;
}

FileTable Files() { return FileTable({{"ubp.bin", 3000}, {"writer.bin", 5000}, {"sys1.img", 9000}, {"sys2.img", 700}}); }

// A step as the table writes it: step, file, output, direction, address, area, base,
// length, run after, erase.
struct Expected {
    int step;
    const char* file;
    const char* output;
    Direction direction;
    uint32_t address;
    int area;
    uint32_t areaBase;
    uint64_t length;
    bool runAfter;
    bool erase;
};

void ExpectSteps(const core::DevicePlan& plan, const std::vector<Expected>& expected, int textsOf)
{
    ASSERT_EQ(plan.refusal, nullptr) << plan.refusal;
    ASSERT_EQ(plan.steps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PlanStep& got = plan.steps[i];
        const Expected& want = expected[i];
        SCOPED_TRACE("step " + std::to_string(got.step));
        EXPECT_EQ(got.step, want.step);
        EXPECT_EQ(got.file, want.file);
        EXPECT_EQ(got.output, want.output);
        EXPECT_EQ(got.direction, want.direction);
        EXPECT_EQ(got.address, want.address);
        EXPECT_EQ(got.area, want.area);
        EXPECT_EQ(got.areaBase, want.areaBase);
        EXPECT_EQ(got.length, want.length);
        EXPECT_EQ(got.runAfter, want.runAfter);
        EXPECT_EQ(got.erase, want.erase);
        // The loading steps show the write's texts whatever operation follows them.
        const int texts = got.step < core::STEP_SYSIMAGE1 ? core::OPERATION_WRITE : textsOf;
        EXPECT_EQ(got.texts, core::TextsForMode(texts));
    }
    EXPECT_EQ(plan.texts, core::TextsForMode(textsOf));
}

constexpr Direction W = Direction::Write;
constexpr Direction R = Direction::Read;
constexpr Direction C = Direction::Compare;

}  // namespace

TEST(DevicePlan, WriteWithEraseLoadsStartsAndErasesBeforeTheFirstImage)
{
    core::DeviceJobSetup setup = JobSetup(core::OPERATION_WRITE);
    setup.erase = true;
    ExpectSteps(core::PlanDeviceJob(setup, Files()),
                {{0, "ubp.bin", "", W, 0xFFE7A000, core::AREA_NONE, 0, 3000, true, false},
                 {1, "writer.bin", "", W, 8, core::AREA_LOADER, 8, 5000, true, false},
                 {2, "sys1.img", "", W, 8, core::AREA_SYSTEM, 8, 9000, false, true},
                 {3, "sys2.img", "", W, 108, core::AREA_NONE, 0, 700, false, false}},
                core::OPERATION_WRITE);
}

TEST(DevicePlan, EveryOperationHasItsSteps)
{
    const struct {
        int operation;
        std::vector<Expected> steps;
    } cases[] = {
        {core::OPERATION_WRITE,
         {{0, "ubp.bin", "", W, 0xFFE7A000, core::AREA_NONE, 0, 3000, true, false},
          {1, "writer.bin", "", W, 8, core::AREA_LOADER, 8, 5000, true, false},
          {2, "sys1.img", "", W, 8, core::AREA_SYSTEM, 8, 9000, false, true},
          {3, "sys2.img", "", W, 108, core::AREA_NONE, 0, 700, false, false}}},
        // The source file of an upload gives the length.
        {core::OPERATION_UPLOAD,
         {{2, "sys1.img", "up1.img", R, 8, core::AREA_SYSTEM, 8, 9000, false, false},
          {3, "sys2.img", "up2.img", R, 108, core::AREA_NONE, 0, 700, false, false}}},
        {core::OPERATION_VERIFY,
         {{2, "sys1.img", "", C, 8, core::AREA_SYSTEM, 8, 9000, false, false},
          {3, "sys2.img", "", C, 108, core::AREA_NONE, 0, 700, false, false}}},
        // Mode 18 opens no image: the sector counts give the lengths.
        {core::OPERATION_LOAD_UPLOAD,
         {{0, "ubp.bin", "", W, 0xFFE7A000, core::AREA_NONE, 0, 3000, true, false},
          {1, "writer.bin", "", W, 8, core::AREA_LOADER, 8, 5000, true, false},
          {2, "sys1.img", "up1.img", R, 8, core::AREA_SYSTEM, 8, 100 * 512, false, false},
          {3, "sys2.img", "up2.img", R, 108, core::AREA_NONE, 0, 50 * 512, false, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("operation " + std::to_string(c.operation));
        core::DeviceJobSetup setup = JobSetup(c.operation);
        setup.erase = true;  // only a write erases
        ExpectSteps(core::PlanDeviceJob(setup, Files()), c.steps, c.operation);
    }
}

TEST(DevicePlan, StepsLeftOutAndLengthsFromSectorCounts)
{
    // No writer name; no second image's sector count; an upload source that cannot be
    // opened (length 0) falls back on the sector count.
    core::DeviceJobSetup write = JobSetup(core::OPERATION_WRITE);
    write.writerPath.clear();
    write.sysImage2Sectors = 0;
    ExpectSteps(core::PlanDeviceJob(write, Files()),
                {{0, "ubp.bin", "", W, 0xFFE7A000, core::AREA_NONE, 0, 3000, true, false},
                 {2, "sys1.img", "", W, 8, core::AREA_SYSTEM, 8, 9000, false, false}},
                core::OPERATION_WRITE);

    core::DeviceJobSetup upload = JobSetup(core::OPERATION_UPLOAD);
    upload.sysImage2.clear();
    ExpectSteps(core::PlanDeviceJob(upload, FileTable({})),
                {{2, "sys1.img", "up1.img", R, 8, core::AREA_SYSTEM, 8, 100 * 512, false, false}},
                core::OPERATION_UPLOAD);

    // A sector count whose bytes do not fit 32 bits gives the length 0, which the
    // channel refuses: nothing wraps.
    core::DeviceJobSetup huge = JobSetup(core::OPERATION_LOAD_UPLOAD);
    huge.sysImage1Sectors = 0x00800000;  // 4 GiB
    huge.sysImage2Sectors = 0;
    const core::DevicePlan plan = core::PlanDeviceJob(huge, Files());
    ASSERT_EQ(plan.refusal, nullptr);
    EXPECT_EQ(plan.steps.back().length, 0u);
}

TEST(DevicePlan, Refusals)
{
    const struct {
        const char* name;
        int operation;
        void (*change)(core::DeviceJobSetup&);
        std::map<std::string, uint64_t> lengths;
        const char* refusal;
        std::vector<std::string> asked;  // the files measured before the refusal
    } cases[] = {
        {"an operation without texts", 4, [](core::DeviceJobSetup&) {}, {}, core::MODE_REFUSAL, {}},
        {"the boot loader wraps past 4 GiB of memory", core::OPERATION_WRITE,
         [](core::DeviceJobSetup& s) { s.ubpAddress = 0xFFFFF800; },
         {{"ubp.bin", 2049}},
         core::LAYOUT_BEYOND_32_BITS,
         {"ubp.bin"}},
        {"the first image wraps", core::OPERATION_VERIFY,
         [](core::DeviceJobSetup& s) {
             s.sysDiskBase = 0xFFFFFFFC;
             s.sysImage2Sectors = 0;
         },
         {{"sys1.img", 4096}},
         core::LAYOUT_BEYOND_32_BITS,
         {"sys1.img"}},
        {"the second image's sector lies beyond 32 bits", core::OPERATION_WRITE,
         [](core::DeviceJobSetup& s) {
             s.sysDiskBase = 0xFFFFFF00;
             s.sysImage1Sectors = 0x100;
         },
         {},
         core::LAYOUT_BEYOND_32_BITS,
         {}},
        {"the second image wraps", core::OPERATION_VERIFY,
         [](core::DeviceJobSetup& s) {
             s.sysDiskBase = 0xFFFFFF00;
             s.sysImage1Sectors = 0xF0;
         },
         {{"sys1.img", 512}, {"sys2.img", 16 * 512 + 1}},
         core::LAYOUT_BEYOND_32_BITS,
         {"sys1.img", "sys2.img"}},
        {"a boot loader of 4 GiB", core::OPERATION_LOAD_UPLOAD, [](core::DeviceJobSetup&) {},
         {{"ubp.bin", GIB4}},
         core::FILE_4GB_OR_MORE,
         {"ubp.bin"}},
        {"an image of 4 GiB", core::OPERATION_WRITE, [](core::DeviceJobSetup& s) { s.sysDiskBase = 0; },
         {{"sys1.img", GIB4}},
         core::FILE_4GB_OR_MORE,
         {"ubp.bin", "writer.bin", "sys1.img"}},
        {"an upload's source of 4 GiB", core::OPERATION_UPLOAD, [](core::DeviceJobSetup&) {},
         {{"sys1.img", 1}, {"sys2.img", GIB4 + 5}},
         core::FILE_4GB_OR_MORE,
         {"sys1.img", "sys2.img"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::DeviceJobSetup setup = JobSetup(c.operation);
        c.change(setup);
        const FileTable files(c.lengths);
        const core::DevicePlan plan = core::PlanDeviceJob(setup, files);
        ASSERT_NE(plan.refusal, nullptr);
        EXPECT_STREQ(plan.refusal, c.refusal);
        EXPECT_TRUE(plan.steps.empty());
        EXPECT_EQ(files.asked(), c.asked);
    }
}

TEST(DevicePlan, TheLastAddressesThatFit)
{
    // 2048 bytes end exactly at 2^32; the longest file, 4 GiB less one byte, is a length.
    core::DeviceJobSetup setup = JobSetup(core::OPERATION_WRITE);
    setup.ubpAddress = 0xFFFFF800;
    setup.sysDiskBase = 0;
    setup.sysImage2Sectors = 0;
    const FileTable files({{"ubp.bin", 2048}, {"sys1.img", GIB4 - 1}});
    const core::DevicePlan plan = core::PlanDeviceJob(setup, files);
    EXPECT_EQ(plan.refusal, nullptr) << plan.refusal;
}

TEST(CallRefusals, ModesMediaTypesAndNames)
{
    const struct {
        int mode;
        bool ubp, writer;
        const char* refusal;
    } modes[] = {
        {1, true, true, nullptr},
        {2, false, false, nullptr},
        {3, false, false, nullptr},
        {18, true, true, nullptr},
        {0x81, true, true, nullptr},
        {0x83, false, false, nullptr},
        {0x92, true, true, nullptr},
        {0, true, true, core::MODE_REFUSAL},
        {4, true, true, core::MODE_REFUSAL},
        {17, true, true, core::MODE_REFUSAL},
        {0x80, true, true, core::MODE_REFUSAL},
        {0x81 | 0x20, true, true, nullptr},  // bits above the operation are not looked at
        {1, false, true, core::LOAD_FILE_REFUSAL},
        {18, true, false, core::LOAD_FILE_REFUSAL},
        {0x81, true, false, core::LOAD_FILE_REFUSAL},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE("mode " + std::to_string(m.mode));
        const char* got = core::DeviceCallRefusal(m.mode, m.ubp, m.writer);
        if (m.refusal)
            EXPECT_STREQ(got, m.refusal);
        else
            EXPECT_EQ(got, nullptr) << got;
    }
    for (unsigned flags : {0u, 1u, 2u, 0x08u, 0x09u, 0xF0u})
        EXPECT_EQ(core::MediaTypeRefusal(flags), nullptr) << flags;
    for (unsigned flags : {3u, 0x0Bu, 0xFFu})
        EXPECT_STREQ(core::MediaTypeRefusal(flags), core::MEDIA_TYPE_REFUSAL) << flags;
    EXPECT_STREQ(core::DiskCallRefusal(false), core::DISK_NAME_REFUSAL);
    EXPECT_EQ(core::DiskCallRefusal(true), nullptr);
}
