// The device job's runner against the Tolva model as an in-process transport, with files
// in memory and a recording notifier: the main path of every mode, the failures of a step
// (request, status, short, answer, the files, the search), cancels, the erase and mode
// 18's partition end, each as a table.
#include "core/device_runner.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/job_modes.h"
#include "job_fakes.h"
#include "model_transport.h"

using core::DeviceFault;

namespace {

constexpr uint32_t UBP_ADDRESS = 0xFFE7A000;
constexpr uint32_t AREA_BASE = 8;  // diskOffset 4096
constexpr uint32_t IMAGE1_SECTOR = 16;
constexpr int IMAGE1_SECTORS = 20;
constexpr uint32_t IMAGE2_SECTOR = IMAGE1_SECTOR + IMAGE1_SECTORS;
constexpr uint32_t ERROR_IO_DEVICE = 1117;
constexpr uint8_t CHECK_CONDITION = 2;

core::DeviceJobSetup JobSetup(int operation)
{
    core::DeviceJobSetup setup;
    setup.operation = operation;
    setup.ubpPath = "UsbUbp\\ubp.bin";
    setup.writerPath = "ImageWriter\\writer.bin";
    setup.sysImage1 = "C:\\images\\sys1.img";
    setup.sysImage2 = "sys2.img";
    setup.upload1File = "up1.img";
    setup.upload2File = "up2.img";
    setup.sysImage1Sectors = IMAGE1_SECTORS;
    setup.sysImage2Sectors = 9;
    setup.sysDiskBase = IMAGE1_SECTOR;
    setup.diskOffset = AREA_BASE * 512;
    setup.ubpAddress = UBP_ADDRESS;
    setup.storageType = 2;  // no partition table is looked for
    return setup;
}

class DeviceRig {
public:
    DeviceRig()
    {
        files.files = {{"UsbUbp\\ubp.bin", Pattern(3000, 1)},
                       {"ImageWriter\\writer.bin", Pattern(5000, 2)},
                       {"C:\\images\\sys1.img", Pattern(9000, 3)},
                       {"sys2.img", Pattern(700, 4)}};
    }

    // A job of `operation` ready to run: the device held as an earlier job left it where
    // the job loads none, area 1 holding the images' own data.
    core::DeviceJobSetup Prepare(int operation)
    {
        core::DeviceJobSetup setup = JobSetup(operation);
        if (!core::LoadsFiles(operation))
            HoldRunningDevice();
        PutInArea1(IMAGE1_SECTOR, files.files.at(setup.sysImage1));
        PutInArea1(IMAGE2_SECTOR, files.files.at(setup.sysImage2));
        return setup;
    }
    // The device as an earlier job of mode 1 left it: running its writer, held.
    void HoldRunningDevice()
    {
        transport.model.SetState(DeviceState::Running);
        driveIndex = commands.FindDevice();
        transport.sent.clear();
    }
    // Area 1 holding `bytes` at `sector` of the area's base.
    void PutInArea1(uint32_t sector, const Bytes& bytes)
    {
        transport.model.area(1).Write(uint64_t{AREA_BASE + sector} * 512, bytes.data(),
                                      static_cast<uint32_t>(bytes.size()));
    }
    Bytes Area(int area, uint64_t sector, size_t length)
    {
        Bytes bytes(length);
        const uint64_t base = area == 1 ? AREA_BASE : 0;
        transport.model.area(area).Read((base + sector) * 512, bytes.data(), static_cast<uint32_t>(length));
        return bytes;
    }
    Bytes Memory(uint32_t address, size_t length)
    {
        Bytes bytes(length);
        transport.model.memory().Read(address, bytes.data(), static_cast<uint32_t>(length));
        return bytes;
    }

    core::DevicePlan Run(const core::DeviceJobSetup& setup)
    {
        report.Begin(core::JOB_DEVICE, 1);
        const core::DevicePlan plan = core::PlanDeviceJob(setup, files);
        const core::JobControl control{cancel, modal, false};
        core::DeviceJobRunner runner({commands, clock, files, files, notifier, report}, control, setup,
                                     driveIndex);
        runner.Run(plan);
        return plan;
    }
    void CancelAt(const std::string& line)
    {
        notifier.onEvent = [this, line](const std::string& seen) {
            if (seen == line)
                cancel = 1;
        };
    }

    ModelTransport transport;
    HookedClock clock;
    core::VendorCommands commands{transport, clock};
    MemoryFiles files;
    RecordingNotifier notifier;
    core::JobReport report;
    std::atomic<uint8_t> cancel{0};
    int driveIndex = -1;
    bool modal = false;
};

// What each step of a plan left: a write's file on the device, a read-back's device data
// in its output; a comparison leaves nothing.
void ExpectStepsLanded(DeviceRig& rig, const core::DevicePlan& plan)
{
    for (const core::PlanStep& step : plan.steps) {
        SCOPED_TRACE("step " + std::to_string(step.step));
        const size_t length = static_cast<size_t>(step.length);
        Bytes device = step.step == core::STEP_UBP      ? rig.Memory(step.address, length)
                       : step.step == core::STEP_WRITER ? rig.Area(0, step.address, length)
                                                        : rig.Area(1, step.address, length);
        if (step.direction == core::Direction::Write) {
            EXPECT_EQ(device, rig.files.files.at(step.file));
        }
        if (step.direction == core::Direction::Read) {
            EXPECT_EQ(rig.files.files.at(step.output), device);
        }
        EXPECT_EQ(rig.report.bytesDone(step.step), step.length);
    }
}

}  // namespace

TEST(DeviceJobRunner, EveryModeMovesItsFiles)
{
    const struct {
        const char* name;
        int operation;
        bool erase;
        bool modal;
        const char* end;
        size_t steps;
    } cases[] = {
        {"write", core::OPERATION_WRITE, false, false, "end ok Write success.", 4},
        {"write with erase", core::OPERATION_WRITE, true, true, "end ok Write success.", 4},
        {"upload", core::OPERATION_UPLOAD, false, false, "end ok Upload success. [notice Upload success ...]", 2},
        {"verify behind a dialog", core::OPERATION_VERIFY, false, true,
         "end ok Verify success. [notice Verify success...]", 2},
        {"verify without one says it in its text alone", core::OPERATION_VERIFY, false, false,
         "end ok Verify success.", 2},
        {"load and upload", core::OPERATION_LOAD_UPLOAD, false, false,
         "end ok Upload success. [notice Upload success ...]", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig rig;
        rig.modal = c.modal;
        core::DeviceJobSetup setup = JobSetup(c.operation);
        setup.erase = c.erase;
        const bool loads = core::LoadsFiles(c.operation);
        if (!loads)
            rig.HoldRunningDevice();
        const Bytes stale = Pattern(4096, 9);
        rig.PutInArea1(200, stale);  // outside every image: only an erase reaches it
        if (c.operation == core::OPERATION_VERIFY) {
            rig.PutInArea1(IMAGE1_SECTOR, rig.files.files.at(setup.sysImage1));
            rig.PutInArea1(IMAGE2_SECTOR, rig.files.files.at(setup.sysImage2));
        } else if (core::ReadsBack(c.operation)) {
            rig.PutInArea1(IMAGE1_SECTOR, Pattern(IMAGE1_SECTORS * 512, 5));
            rig.PutInArea1(IMAGE2_SECTOR, Pattern(9 * 512, 6));
        }

        const core::DevicePlan plan = rig.Run(setup);

        ASSERT_EQ(plan.steps.size(), c.steps);
        EXPECT_EQ(rig.notifier.events.back(), c.end);
        EXPECT_TRUE(rig.notifier.Only("failure").empty()) << rig.notifier.Only("failure")[0];
        EXPECT_EQ(rig.report.failedStep(), core::NO_STEP);
        ExpectStepsLanded(rig, plan);
        EXPECT_EQ(rig.Area(1, 200, 4096), c.erase ? Bytes(4096, 0xFF) : stale);
        EXPECT_EQ(rig.driveIndex, ModelTransport::DEVICE_DRIVE) << "the device stays held for the next job";
        if (loads) {
            EXPECT_EQ(rig.transport.model.programAddress(), UBP_ADDRESS) << "the boot loader was started";
        }
        EXPECT_EQ(rig.transport.openNow(), 1u);
    }
}

// One step as the host sees it, and the commands it sends: its caption, the waiting text
// with the file's name, the transfer text, a progress after every block; the area
// prepared, the blocks, the end of the transfer.
TEST(DeviceJobRunner, AStepsTextsProgressAndCommands)
{
    DeviceRig rig;
    rig.modal = true;
    core::DeviceJobSetup setup = JobSetup(core::OPERATION_VERIFY);
    setup.sysImage2Sectors = 0;
    rig.files.files.at(setup.sysImage1) = Pattern(4097, 3);
    rig.HoldRunningDevice();
    rig.PutInArea1(IMAGE1_SECTOR, rig.files.files.at(setup.sysImage1));

    rig.Run(setup);

    EXPECT_EQ(rig.notifier.events,
              (std::vector<std::string>{"caption Verifying file...", "status Wait USB device to verify sys1.img ...",
                                        "progress 0/4097", "status Verifying ...", "progress 0/4097",
                                        "progress 4096/4097", "progress 4097/4097",
                                        "end ok Verify success. [notice Verify success...]"}));
    const Bytes read = Cdb(0x71, {0x00, 0x08});
    EXPECT_EQ(Cdbs(rig.transport.sent),
              (std::vector<Bytes>{SetAddress(AREA_BASE), Cdb(0x62, {1}), Cdb(0x51, {3}), SetAddress(IMAGE1_SECTOR),
                                  read, read, SetAddress(IMAGE1_SECTOR + 8), read, Cdb(0x51, {4})}));
    EXPECT_EQ(rig.files.opened, (std::vector<std::string>{"r C:\\images\\sys1.img"}));
}

TEST(DeviceJobRunner, FailuresOfAStep)
{
    using Arrange = std::function<void(core::DeviceJobSetup&, DeviceRig&)>;
    const struct {
        const char* name;
        int operation;
        Arrange arrange;
        std::vector<std::string> failures;
        const char* end;
        int step;
        uint32_t error;
        DeviceFault fault;
        uint8_t command;
        uint8_t scsiStatus;
        uint8_t senseKey;
        uint32_t difference;
    } cases[] = {
        {"a block's request fails", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.transport.model.FailNthCommand(5); }, {"failure Verify to be failed."},
         "end fail Verify fail.", 2, ERROR_IO_DEVICE, DeviceFault::Request, 0x71, 0, 0, core::NO_OFFSET},
        {"a block answers CHECK CONDITION with sense", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.transport.model.CheckConditionNthCommand(5, 3, 0x11, 0); },
         {"failure Verify to be failed."}, "end fail Verify fail.", 2, 0, DeviceFault::Status, 0x71,
         CHECK_CONDITION, 3, core::NO_OFFSET},
        {"a block moves short", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.transport.model.AnswerShort(0x71, 1000); }, {"failure Verify to be failed."},
         "end fail Verify fail.", 2, 0, DeviceFault::Short, 0x71, 0, 0, core::NO_OFFSET},
        {"a full block differs: quietly", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.PutInArea1(IMAGE1_SECTOR + 9, {0x00}); }, {}, "end fail Verify fail.", 2, 0,
         DeviceFault::None, 0, 0, 0, 9 * 512},
        {"the last block differs: told", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.PutInArea1(IMAGE1_SECTOR + 17, {0x00}); }, {"failure Verify to be failed."},
         "end fail Verify fail.", 2, 0, DeviceFault::None, 0, 0, 0, 17 * 512},
        {"the area selection is refused", core::OPERATION_VERIFY,
         [](auto&, DeviceRig& r) { r.transport.model.AnswerStatus(0x62, CHECK_CONDITION); },
         {"failure Verify to be failed."}, "end fail Verify fail.", 2, 0, DeviceFault::Status, 0x62,
         CHECK_CONDITION, 0, core::NO_OFFSET},
        {"no earlier job left a device", core::OPERATION_VERIFY, [](auto&, DeviceRig& r) { r.driveIndex = -1; },
         {"failure USB device open failed."}, "end fail Verify fail.", 2, 0, DeviceFault::None, 0, 0, 0,
         core::NO_OFFSET},
        {"a named comparison file is missing", core::OPERATION_VERIFY,
         [](auto& s, DeviceRig& r) { r.files.files.erase(s.sysImage1); }, {"failure Verify file open failed."},
         "end fail Verify fail.", 2, ERROR_FILE_NOT_FOUND, DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
        {"a full block's lost request ends a read-back quietly", core::OPERATION_UPLOAD,
         [](auto&, DeviceRig& r) { r.transport.model.FailNthCommand(5); }, {}, "end fail Upload fail.", 2,
         ERROR_IO_DEVICE, DeviceFault::Request, 0x71, 0, 0, core::NO_OFFSET},
        {"the last block's lost request is told", core::OPERATION_UPLOAD,
         [](auto& s, DeviceRig& r) {
             r.files.files.at(s.sysImage1) = Pattern(4000, 3);
             r.transport.model.FailNthCommand(5);
         },
         {"failure Upload to be failed."}, "end fail Upload fail.", 2, ERROR_IO_DEVICE, DeviceFault::Request, 0x71,
         0, 0, core::NO_OFFSET},
        {"the output cannot be created", core::OPERATION_UPLOAD,
         [](auto& s, DeviceRig& r) { r.files.unwritable.insert(s.upload1File); }, {"failure Upload to be failed."},
         "end fail Upload fail.", 2, ERROR_ACCESS_DENIED, DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
        {"the image cannot be read on", core::OPERATION_WRITE, [](auto&, DeviceRig& r) { r.files.readFailsAt = 5000; },
         {}, "end fail Write fail.", 2, ERROR_READ_FAULT, DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
        {"the erase answers what it is not", core::OPERATION_WRITE,
         [](auto& s, DeviceRig& r) {
             s.erase = true;
             r.transport.model.AnswerWith(0x56, {0x06, 0x56, 7});
         },
         {"failure Erase flash failed."}, "end fail Write fail.", 2, 0, DeviceFault::Answer, 0x56, 0, 0,
         core::NO_OFFSET},
        {"the boot loader is missing: no text, the job ends early", core::OPERATION_WRITE,
         [](auto& s, DeviceRig& r) { r.files.files.erase(s.ubpPath); }, {}, "end fail Write fail. [early]", 0,
         ERROR_FILE_NOT_FOUND, DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
        {"no device answers the search", core::OPERATION_WRITE,
         [](auto&, DeviceRig& r) { r.transport.model.RefuseProbe(true); }, {"failure USB device open failed."},
         "end fail Write fail. [early]", 0, 0, DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
        {"the boot loader's start is refused", core::OPERATION_WRITE,
         [](auto&, DeviceRig& r) { r.transport.model.AnswerStatus(0x60, CHECK_CONDITION); },
         {"failure USB device download fail."}, "end fail Write fail. [early]", 0, 0, DeviceFault::Status, 0x60,
         CHECK_CONDITION, 0, core::NO_OFFSET},
        {"a layout that wraps is refused before anything moves", core::OPERATION_WRITE,
         [](auto& s, DeviceRig&) { s.sysDiskBase = 0xFFFFFFF0; },
         {"failure Device layout beyond 32-bit addresses not supported."}, "end fail Write fail.", core::NO_STEP, 0,
         DeviceFault::None, 0, 0, 0, core::NO_OFFSET},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig rig;
        core::DeviceJobSetup setup = rig.Prepare(c.operation);
        c.arrange(setup, rig);

        rig.Run(setup);

        EXPECT_EQ(rig.notifier.Only("failure"), c.failures);
        EXPECT_EQ(rig.notifier.events.back(), c.end);
        const core::JobReport& report = rig.report;
        EXPECT_EQ(report.failedStep(), c.step);
        EXPECT_EQ(report.errorCode(), c.error);
        EXPECT_EQ(report.failureKind(), c.fault);
        EXPECT_EQ(report.failedCommand(), c.command);
        EXPECT_EQ(report.scsiStatus(), c.scsiStatus);
        EXPECT_EQ(report.senseKey(), c.senseKey);
        EXPECT_EQ(report.firstDifference(), c.difference);
    }
}

// Refusals and failures of the search, and what they send: nothing at all, or the
// search's own probes and waits.
TEST(DeviceJobRunner, WhatAFailedStartSends)
{
    DeviceRig missing;
    core::DeviceJobSetup setup = JobSetup(core::OPERATION_WRITE);
    missing.files.files.erase(setup.ubpPath);
    missing.Run(setup);
    EXPECT_TRUE(missing.transport.sent.empty()) << "a missing file is found before the device is looked for";

    DeviceRig refused;
    refused.transport.model.RefuseProbe(true);
    refused.Run(setup);
    EXPECT_EQ(refused.clock.waits, std::vector<uint32_t>(20, 1000)) << "20 attempts, each followed by its wait";
    EXPECT_EQ(refused.driveIndex, -1);
    EXPECT_EQ(refused.transport.openNow(), 0u);

    DeviceRig notStarted;
    notStarted.transport.model.AnswerStatus(0x60, CHECK_CONDITION);
    notStarted.Run(setup);
    EXPECT_EQ(notStarted.driveIndex, -1) << "a boot loader that did not start leaves no device held";
    EXPECT_FALSE(notStarted.commands.HoldsDevice());
}

TEST(DeviceJobRunner, CancelsEndQuietly)
{
    const struct {
        const char* name;
        int operation;
        std::function<void(DeviceRig&)> arrange;
        const char* end;
        bool secondImageOpened;
    } cases[] = {
        {"during the search", core::OPERATION_WRITE,
         [](DeviceRig& r) {
             r.transport.model.RefuseProbe(true);
             r.clock.onWait = [&r](uint32_t) { r.cancel = 1; };
         },
         "end cancel Write cancel. [early]", false},
        {"before a full block", core::OPERATION_VERIFY, [](DeviceRig& r) { r.CancelAt("progress 4096/9000"); },
         "end cancel Verify cancel.", false},
        {"before the second image", core::OPERATION_VERIFY, [](DeviceRig& r) { r.CancelAt("progress 9000/9000"); },
         "end cancel Verify cancel.", false},
        {"a failing last block while cancelled", core::OPERATION_VERIFY,
         [](DeviceRig& r) {
             r.CancelAt("progress 8192/9000");
             r.transport.model.FailNthCommand(11);  // the last block's read
         },
         "end cancel Verify cancel.", false},
        {"during the last block, which still moves", core::OPERATION_VERIFY,
         [](DeviceRig& r) { r.CancelAt("progress 0/700"); }, "end ok Verify success.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig rig;
        const core::DeviceJobSetup setup = rig.Prepare(c.operation);
        c.arrange(rig);

        rig.Run(setup);

        EXPECT_TRUE(rig.notifier.Only("failure").empty()) << rig.notifier.Only("failure")[0];
        EXPECT_EQ(rig.notifier.events.back(), c.end);
        EXPECT_EQ(rig.report.failedStep(), core::NO_STEP) << "a cancelled step is no failure of the job";
        const auto& opened = rig.files.opened;
        EXPECT_EQ(std::find(opened.begin(), opened.end(), "r sys2.img") != opened.end(), c.secondImageOpened);
    }
}

// Mode 18 reads the first image back as far as the setup said, and the second from where
// the first image's first partition ends: its record in block 0 on storage type 0, in
// block 1 on type 1 (32 sectors added), none on type 2.
TEST(DeviceJobRunner, PartitionEndPlacesTheSecondImage)
{
    constexpr uint32_t REFUSED = 0;
    const struct {
        const char* name;
        int storageType;
        uint32_t recordBlock;
        uint32_t start;
        uint32_t count;
        uint32_t image2Sector;
    } cases[] = {
        {"type 0, block 0", 0, 0, 63, 1000, IMAGE1_SECTOR + 1063},
        {"type 1, block 1", 1, 1, 63, 1000, IMAGE1_SECTOR + 1095},
        {"type 1 reads block 1 only (zeros here)", 1, 0, 63, 1000, IMAGE1_SECTOR + 32},
        {"type 2 has none", 2, 0, 63, 1000, IMAGE2_SECTOR},
        {"a partition beyond 32-bit sectors refuses the second image", 0, 0, 0xFFFFFFF0, 0x100, REFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceRig rig;
        core::DeviceJobSetup setup = JobSetup(core::OPERATION_LOAD_UPLOAD);
        setup.storageType = c.storageType;
        Bytes image1(IMAGE1_SECTORS * 512, 0);
        uint8_t* record = image1.data() + c.recordBlock * 4096;
        for (int i = 0; i < 4; ++i) {
            record[0x1C6 + i] = static_cast<uint8_t>(c.start >> (8 * i));
            record[0x1CA + i] = static_cast<uint8_t>(c.count >> (8 * i));
        }
        rig.PutInArea1(IMAGE1_SECTOR, image1);
        if (c.image2Sector != REFUSED)
            rig.PutInArea1(c.image2Sector, Pattern(9 * 512, 6));

        rig.Run(setup);

        EXPECT_EQ(rig.files.files.at("up1.img"), image1) << "the first image is read as far as the setup said";
        if (c.image2Sector == REFUSED) {
            EXPECT_EQ(rig.notifier.Only("failure"),
                      (std::vector<std::string>{"failure Device layout beyond 32-bit addresses not supported."}));
            EXPECT_EQ(rig.report.failedStep(), core::STEP_SYSIMAGE2);
            EXPECT_FALSE(rig.files.files.count("up2.img")) << "nothing read from a wrapped sector";
            continue;
        }
        EXPECT_EQ(rig.notifier.events.back(), "end ok Upload success. [notice Upload success ...]");
        EXPECT_EQ(rig.files.files.at("up2.img"), Pattern(9 * 512, 6));
    }
}
