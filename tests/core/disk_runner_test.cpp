// The removable-disk job's runner over a disk in memory: the images written and read
// back, what a partial last sector keeps, the size refusals (the disk's bytes compared
// before and after), the failures of an image and cancels, each as a table.
#include "core/disk_runner.h"

#include <gtest/gtest.h>

#include <functional>

#include "job_fakes.h"
#include "model_transport.h"

namespace {

constexpr size_t DISK_BYTES = 1 << 20;  // 1 MiB
constexpr char DISK_NAME[] = "USB:disk7";

core::DiskJobSetup JobSetup()
{
    core::DiskJobSetup setup;
    setup.image1 = "C:\\images\\boot.img";
    setup.image2 = "kernel.img";
    setup.image3 = "root.img";
    setup.image2Offset = 64 * 1024;
    setup.image2Length = 16 * 1024;
    setup.image3Length = 5000;
    return setup;
}

class DiskRig {
public:
    DiskRig()
    {
        files.files = {{"C:\\images\\boot.img", Pattern(9000, 1)},
                       {"kernel.img", Pattern(4096, 2)},
                       {"root.img", Pattern(5000, 3)}};
        disk.name = DISK_NAME;
    }

    void Run(const core::DiskJobSetup& setup)
    {
        report.Begin(core::JOB_DISK, 1);
        const core::DiskPlan plan = core::PlanDiskJob(setup);
        const core::JobControl control{cancel, modal, false};
        const std::string name = DISK_NAME;
        core::DiskJobRunner runner({disk, clock, files, files, notifier, report}, control, name);
        runner.Run(plan);
    }
    void CancelAt(const std::string& line)
    {
        notifier.onEvent = [this, line](const std::string& seen) {
            if (seen == line)
                cancel = 1;
        };
    }
    Bytes Disk(size_t offset, size_t length) const
    {
        return Bytes(disk.data.begin() + offset, disk.data.begin() + offset + length);
    }

    MemoryDisk disk{DISK_BYTES};
    HookedClock clock;
    MemoryFiles files;
    RecordingNotifier notifier;
    core::JobReport report;
    std::atomic<uint8_t> cancel{0};
    bool modal = false;
};

}  // namespace

TEST(DiskJobRunner, WritesEveryImageAndKeepsTheDiskBehindThem)
{
    DiskRig rig;
    const Bytes before = rig.disk.data;
    rig.Run(JobSetup());

    EXPECT_EQ(rig.notifier.events.back(), "end ok Write success.");
    EXPECT_EQ(rig.Disk(0, 9000), rig.files.files.at("C:\\images\\boot.img"));
    EXPECT_EQ(rig.Disk(64 * 1024, 4096), rig.files.files.at("kernel.img"));
    EXPECT_EQ(rig.Disk(80 * 1024, 5000), rig.files.files.at("root.img"));
    // Behind a file's end its last sector keeps the disk's own bytes; nothing else moved.
    Bytes expected = before;
    for (const auto& [offset, name] : std::vector<std::pair<size_t, std::string>>{
             {0, "C:\\images\\boot.img"}, {64 * 1024, "kernel.img"}, {80 * 1024, "root.img"}}) {
        const Bytes& file = rig.files.files.at(name);
        std::copy(file.begin(), file.end(), expected.begin() + offset);
    }
    EXPECT_EQ(rig.disk.data, expected);
    EXPECT_EQ(rig.notifier.Only("status"),
              (std::vector<std::string>{"status Wait USB disk to download boot.img ...", "status boot.img",
                                        "status Wait USB disk to download kernel.img ...", "status kernel.img",
                                        "status Wait USB disk to download root.img ...", "status root.img"}));
    EXPECT_EQ(rig.notifier.Only("done"), (std::vector<std::string>{"done 9000", "done 4096", "done 5000"}));
    EXPECT_EQ(rig.notifier.Only("caption").size(), 3u);
    EXPECT_EQ(rig.disk.openings, 4) << "once for the size, once per image";
    EXPECT_EQ(rig.disk.closes, 4);
    EXPECT_FALSE(rig.disk.open);
    EXPECT_EQ(rig.report.bytesDone(2), 5000u);
    EXPECT_EQ(rig.report.failedStep(), core::NO_STEP);
}

// The disk is looked at before any byte is written: a layout it cannot hold is refused,
// and the disk stays as it was.
TEST(DiskJobRunner, SizeRefusalsLeaveTheDiskAsItWas)
{
    const struct {
        const char* name;
        std::function<void(core::DiskJobSetup&, DiskRig&)> arrange;
        const char* failure;
    } cases[] = {
        {"a disk that cannot tell its size", [](auto&, DiskRig& r) { r.disk.sizeKnown = false; },
         "failure Cannot get flash size"},
        {"a disk too small for the layout", [](auto&, DiskRig& r) { r.disk.reportedSize = 80 * 1024; },
         "failure Flash size (0MB) not enough."},
        {"a layout beyond 4 GiB", [](auto& s, DiskRig&) { s.image2Offset = 0xFFFFF000; },
         "failure Image layout beyond 4GB not supported."},
        {"an image that reaches beyond 4 GiB", [](auto& s, DiskRig& r) {
             s.image2Offset = 0xFFFFE000;
             s.image2Length = 0;
             s.image3 = "";
             s.image3Length = -1;
             r.files.files.at("kernel.img") = Pattern(0x2001, 2);
             r.disk.reportedSize = 0xFFFFFFFF;
         },
         "failure Image layout beyond 4GB not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRig rig;
        core::DiskJobSetup setup = JobSetup();
        c.arrange(setup, rig);
        const Bytes before = rig.disk.data;

        rig.Run(setup);

        EXPECT_EQ(rig.notifier.Only("failure"), std::vector<std::string>{c.failure});
        EXPECT_EQ(rig.notifier.events.back(), "end fail Write fail.");
        EXPECT_EQ(rig.disk.data, before) << "not a byte of the disk written";
        EXPECT_EQ(rig.disk.openings, 1);
        EXPECT_FALSE(rig.disk.open);
        EXPECT_TRUE(rig.files.opened.empty()) << "no image opened";
    }
}

TEST(DiskJobRunner, FailuresOfAnImage)
{
    const struct {
        const char* name;
        bool modal;
        std::function<void(DiskRig&)> arrange;
        std::vector<std::string> failures;
        int step;
        uint32_t error;
        uint32_t difference;
    } cases[] = {
        {"the disk never opens", false, [](DiskRig& r) { r.disk.refusedOpenings = 100; },
         {"failure USB disk open failed."}, core::NO_STEP, ERROR_NOT_READY, core::NO_OFFSET},
        {"the disk opens on its 20th attempt", false, [](DiskRig& r) { r.disk.refusedOpenings = 19; }, {},
         core::NO_STEP, 0, core::NO_OFFSET},
        {"an image is missing", false, [](DiskRig& r) { r.files.files.erase("kernel.img"); }, {}, 1,
         ERROR_FILE_NOT_FOUND, core::NO_OFFSET},
        {"an image cannot be read on", false, [](DiskRig& r) { r.files.readFailsAt = 5000; }, {}, 0,
         ERROR_READ_FAULT, core::NO_OFFSET},
        {"a full block's write fails behind a dialog", true, [](DiskRig& r) { r.disk.failWriteAt = 1; },
         {"failure USB device write fail."}, 0, 0, core::NO_OFFSET},
        {"a full block's write fails without one", false, [](DiskRig& r) { r.disk.failWriteAt = 1; },
         {"failure USB disk write fail."}, 0, 0, core::NO_OFFSET},
        {"a last block's write fails behind a dialog", true, [](DiskRig& r) { r.disk.failWriteAt = 2; },
         {"failure USB disk write fail."}, 0, 0, core::NO_OFFSET},
        {"a read-back differs", false, [](DiskRig& r) { r.disk.corruptAt = 64 * 1024 + 1234; },
         {"failure USB disk write fail."}, 1, 0, 1234},
        {"the sector behind a file's end cannot be read", false,
         [](DiskRig& r) { r.disk.failReadAt = 2; },  // image 1: two read-backs, then the last sector
         {"failure USB disk write fail."}, 0, 0, core::NO_OFFSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRig rig;
        rig.modal = c.modal;
        c.arrange(rig);

        rig.Run(JobSetup());

        EXPECT_EQ(rig.notifier.Only("failure"), c.failures);
        const bool ok = c.step == core::NO_STEP && c.error == 0;
        EXPECT_EQ(rig.notifier.events.back(), ok ? "end ok Write success." : "end fail Write fail.");
        EXPECT_EQ(rig.report.failedStep(), c.step);
        EXPECT_EQ(rig.report.errorCode(), c.error);
        EXPECT_EQ(rig.report.firstDifference(), c.difference);
        EXPECT_FALSE(rig.disk.open);
    }
}

TEST(DiskJobRunner, CancelsEndQuietly)
{
    const struct {
        const char* name;
        std::function<void(DiskRig&)> arrange;
        const char* end;
        size_t imagesOpened;
    } cases[] = {
        {"while the disk is looked for", [](DiskRig& r) {
             r.disk.refusedOpenings = 100;
             r.clock.onWait = [&r](uint32_t) { r.cancel = 1; };
         },
         "end cancel Write cancel.", 0},
        {"before a full block", [](DiskRig& r) { r.CancelAt("progress 4096/9000"); }, "end cancel Write cancel.", 1},
        {"before the second image", [](DiskRig& r) { r.CancelAt("done 9000"); }, "end cancel Write cancel.", 1},
        {"a failing write while cancelled", [](DiskRig& r) {
             r.CancelAt("progress 8192/9000");
             r.disk.failWriteAt = 2;
         },
         "end cancel Write cancel.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskRig rig;
        c.arrange(rig);

        rig.Run(JobSetup());

        EXPECT_TRUE(rig.notifier.Only("failure").empty()) << rig.notifier.Only("failure")[0];
        EXPECT_EQ(rig.notifier.events.back(), c.end);
        EXPECT_EQ(rig.report.failedStep(), core::NO_STEP) << "a cancelled image is no failure of the job";
        EXPECT_EQ(rig.files.opened.size(), c.imagesOpened);
    }
}
