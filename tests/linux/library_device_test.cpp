// The device job through libtolvawriter's C API against Tolva models on USB ports: the
// statuses in order, the device's commands, the bytes on the device, the report, the
// refusals at the call, and the device choice by port path. The cases and expectations
// are the Windows suite's for the same jobs.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "library_host.h"

namespace {

constexpr uint32_t kUbpAddress = 0x20000000;
constexpr int kDiskOffset = 65836;  // sector 128 and 300 bytes: the sector is rounded down
constexpr uint32_t kAreaBase = kDiskOffset / 512;
constexpr uint32_t kImage1Bytes = 12388;
constexpr uint32_t kImage2Bytes = 3000;

Bytes Area(TolvaModel& chip, int area, uint64_t offset, uint32_t length)
{
    Bytes bytes(length);
    chip.area(area).Read(offset, bytes.data(), length);
    return bytes;
}

Bytes Memory(TolvaModel& chip, uint32_t address, uint32_t length)
{
    Bytes bytes(length);
    chip.memory().Read(address, bytes.data(), length);
    return bytes;
}

class DeviceJobTest : public LibraryHost {
protected:
    DeviceJobTest() : chip(ports.AddChip(kPort))
    {
        image1 = MakeFile("sys1.img", kImage1Bytes, 21);
        image2 = MakeFile("sys2.img", kImage2Bytes, 22);
    }

    WriteArgs TwoImages() const
    {
        WriteArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        a.sysImage2 = Path("sys2.img");
        a.sysImage2Sectors = 6;
        a.diskOffset = kDiskOffset;
        a.ubpAddress = static_cast<int>(kUbpAddress);
        return a;
    }

    // A write of both images that succeeds, and a fresh record for what follows.
    void WriteBoth()
    {
        ASSERT_EQ(0, Write(TwoImages()));
        ASSERT_TRUE(Finish());
        ASSERT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
        ClearStatuses();
        ports.ClearCommands();
    }

    TolvaModel& chip;
    Bytes image1, image2;
};

TEST_F(DeviceJobTest, AWriteTellsEveryStepInOrderAndPutsEachFileInItsPlace)
{
    const uint32_t serialBefore = std::max(LastSerial(TOLVA_JOB_DISK), LastSerial(TOLVA_JOB_DEVICE));
    EXPECT_EQ(0, Write(TwoImages()));
    ASSERT_TRUE(Finish());
    const std::vector<std::string> expected = {
        "Wait USB device to download boot.bin ...|0",
        "Downloading ...|0",
        "Downloading ...|40",
        "Downloading ...|81",
        "Downloading ...|100",
        "Wait USB device to download writer.bin ...|0",
        "Downloading ...|0",
        "Downloading ...|68",
        "Downloading ...|100",
        "Wait USB device to download sys1.img ...|0",
        "Downloading ...|0",
        "Downloading ...|33",
        "Downloading ...|66",
        "Downloading ...|99",
        "Downloading ...|100",
        "Wait USB device to download sys2.img ...|0",
        "Downloading ...|0",
        "Downloading ...|100",
        "Write success.|-2",
    };
    EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    const std::vector<std::string> commands = {
        "probe", "addr=20000000", "W2", "addr=20001000", "W2", "addr=20002000", "W1", "addr=20000000", "run0,0",
        "release", "probe", "area=0", "check", "addr=80", "W2", "addr=88", "W1", "end",
        "addr=80", "area=1", "check", "addr=0", "W2", "addr=8", "W2", "addr=10", "W2", "addr=18", "W1", "end",
        "check", "addr=19", "W2", "end"};
    EXPECT_EQ(commands, ports.TraceOf(kPort)) << Join(ports.TraceOf(kPort));
    EXPECT_EQ(boot, Memory(chip, kUbpAddress, kBootSize));
    EXPECT_EQ(writer, Area(chip, 0, kAreaBase * 512, kWriterSize));
    EXPECT_EQ(image1, Area(chip, 1, kAreaBase * 512, kImage1Bytes));
    EXPECT_EQ(image2, Area(chip, 1, (kAreaBase + 25) * 512, kImage2Bytes));

    const TOLVA_JOB_REPORT report = Report();
    EXPECT_EQ(TOLVA_JOB_DEVICE, report.jobKind);
    EXPECT_EQ(0, report.result);
    EXPECT_EQ(TOLVA_NO_STEP, report.failedStep);
    EXPECT_EQ(serialBefore + 1, report.jobSerial);
    EXPECT_EQ(serialBefore + 1, LastSerial());
    EXPECT_EQ(std::string("Write success."), report.finalText);
    const uint32_t totals[] = {kBootSize, kWriterSize, kImage1Bytes, kImage2Bytes};
    for (int i = 0; i < TOLVA_REPORT_FILES; ++i) {
        EXPECT_EQ(totals[i], report.bytesDone[i]) << i;
        EXPECT_EQ(totals[i], report.bytesTotal[i]) << i;
    }
}

// The other modes on the device the write left open: read back into files, compared.
TEST_F(DeviceJobTest, UploadAndVerifyWorkOnTheDeviceTheWriteLeftOpen)
{
    WriteBoth();
    const struct {
        const char* name;
        int mode;
        Bytes sys1;  // the file compared with, for mode 3
        std::vector<std::string> finals;
        uint32_t firstDifference;
    } cases[] = {
        {"verify", MODE_VERIFY, image1, {"Verify success.|-2"}, TOLVA_NO_OFFSET},
        {"upload", MODE_UPLOAD, {}, {"Upload success.|-2"}, TOLVA_NO_OFFSET},
        {"verify against a changed last block", MODE_VERIFY, [this] {
             Bytes changed = image1;
             changed[12300] ^= 1;
             return changed;
         }(),
         {"Verify to be failed.|-1", "Verify fail.|-1"}, 12300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearStatuses();
        WriteArgs a;
        a.mode = c.mode | MODE_HAS_BASE;
        a.diskOffset = kDiskOffset;
        a.sysImage1Sectors = 25;
        if (c.mode == MODE_UPLOAD) {
            a.ubpFile = Path("back1.img");
            a.writerFile = Path("back2.img");
        } else {
            WriteBytes(Path("check1.img"), c.sys1);
            a.sysImage1 = Path("check1.img");
        }
        EXPECT_EQ(0, Write(a));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
        EXPECT_EQ(c.firstDifference, Report().firstDifference);
        if (c.mode == MODE_UPLOAD) {
            const Bytes back = ReadBytes(Path("back1.img"));
            ASSERT_EQ(25u * 512, back.size());
            EXPECT_EQ(image1, Bytes(back.begin(), back.begin() + kImage1Bytes));
        }
    }
}

// Failures as the host sees them end the job: the step's text, the mode's final text,
// and the report's account, with the Linux codes of a failed request.
TEST_F(DeviceJobTest, EachFailureEndsTheJobWithItsTextAndItsReport)
{
    const struct {
        const char* name;
        std::function<void(TolvaModel&)> fault;
        std::string missingImage;  // a first image that is not there
        std::vector<std::string> finals;
        int failedStep;
        uint32_t errorCode;
        int failureKind;
        uint8_t failedCommand;
        uint8_t scsiStatus;
        uint8_t senseKey;
    } cases[] = {
        {"a block refused with its sense", [](TolvaModel& m) { m.CheckConditionNthCommand(3, 3, 0x11, 0x00); }, "",
         {"USB device download fail.|-1", "Write fail.|-1"}, 0, 0, TOLVA_FAILURE_STATUS, 0x72, 2, 3},
        {"the chip pulled off its port", [](TolvaModel& m) { m.PullAtNthCommand(14); }, "",
         {"USB device download fail.|-1", "Write fail.|-1"}, 1, TOLVA_ERROR_NO_CONNECT, TOLVA_FAILURE_REQUEST, 0x55,
         0, 0},
        {"a request the device fails", [](TolvaModel& m) { m.FailNthCommand(3); }, "",
         {"USB device download fail.|-1", "Write fail.|-1"}, 0, TOLVA_ERROR_HOST_ERROR, TOLVA_FAILURE_REQUEST, 0x72,
         0, 0},
        {"a start refused", [](TolvaModel& m) { m.AnswerStatus(0x60, 2); }, "",
         {"USB device download fail.|-1", "Write fail.|-1"}, 0, 0, TOLVA_FAILURE_STATUS, 0x60, 2, 0},
        {"no device on the chosen port", [](TolvaModel&) { TolvaSelectDevicePort("1-9"); }, "",
         {"USB device open failed.|-1", "Write fail.|-1"}, 0, 0, TOLVA_FAILURE_NONE, 0, 0, 0},
        {"a chip that never comes back after its start", [](TolvaModel& m) { m.SetAwayRounds(-1); }, "",
         {"USB device open failed.|-1", "Write fail.|-1"}, 1, 0, TOLVA_FAILURE_NONE, 0, 0, 0},
        {"a first image that is not there", [](TolvaModel&) {}, "none.img", {"Write fail.|-1"}, 2, ENOENT,
         TOLVA_FAILURE_NONE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.ClearFaults();
        chip.SetState(DeviceState::Loader);
        chip.SetAwayRounds(0);
        TolvaSelectDevicePort(nullptr);
        c.fault(chip);
        ClearStatuses();
        WriteArgs a = TwoImages();
        if (!c.missingImage.empty())
            a.sysImage1 = Path(c.missingImage);
        EXPECT_EQ(0, Write(a));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
        const TOLVA_JOB_REPORT report = Report();
        EXPECT_EQ(1, report.result);
        EXPECT_EQ(c.failedStep, report.failedStep);
        EXPECT_EQ(c.errorCode, report.errorCode);
        EXPECT_EQ(c.failureKind, report.failureKind);
        EXPECT_EQ(c.failedCommand, report.failedCommand);
        EXPECT_EQ(c.scsiStatus, report.scsiStatus);
        EXPECT_EQ(c.senseKey, report.senseKey);
        EXPECT_EQ(c.finals.back().substr(0, c.finals.back().find('|')), report.finalText);
    }
}

// The report's texts are cut to their fields and end with a NUL, however long the path.
TEST_F(DeviceJobTest, ALongPathIsCutToTheReportsField)
{
    WriteArgs a = TwoImages();
    a.sysImage1 = Path(std::string(300, 'n') + ".img");
    EXPECT_EQ(0, Write(a));
    ASSERT_TRUE(Finish());
    const TOLVA_JOB_REPORT report = Report();
    EXPECT_EQ(2, report.failedStep);
    EXPECT_EQ(a.sysImage1.substr(0, TOLVA_PATH_MAX - 1), report.failedFile);
    EXPECT_EQ(ENAMETOOLONG, static_cast<int>(report.errorCode));
}

// Refused at the call: the text, the result 1, no job started and no serial taken.
TEST_F(DeviceJobTest, CallsTheJobCannotRunAreRefusedBeforeAnyJobStarts)
{
    const struct {
        const char* name;
        std::function<void(WriteArgs&)> change;
        std::vector<std::string> statuses;
    } cases[] = {
        {"storage type 3", [](WriteArgs& a) { a.flags = 3; }, {"The Storage Media Type not support.|-1"}},
        {"a mode of no operation", [](WriteArgs& a) { a.mode = 5; }, {"The job mode is not supported.|-1"}},
        {"no boot loader", [](WriteArgs& a) { a.ubpFile = "-"; }, {"The boot loader or writer file name is missing.|-1"}},
        {"no writer file", [](WriteArgs& a) { a.writerFile = "-"; },
         {"The boot loader or writer file name is missing.|-1"}},
    };
    for (const auto& c : cases) {
        for (int wait : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (wait ? " (waiting)" : ""));
            ClearStatuses();
            WriteArgs a = TwoImages();
            a.wait = wait;
            c.change(a);
            const uint32_t serial = LastSerial();
            EXPECT_EQ(1, Write(a));
            EXPECT_EQ(c.statuses, Statuses());
            EXPECT_EQ(serial, LastSerial());
            EXPECT_TRUE(ports.TraceOf(kPort).empty());
        }
    }
}

// A call that waits returns what the job came to; its statuses still come, in order.
TEST_F(DeviceJobTest, ACallThatWaitsReturnsTheJobsResult)
{
    WriteArgs a = TwoImages();
    a.wait = 1;
    EXPECT_EQ(0, Write(a));
    EXPECT_EQ(TOLVA_JOB_ENDED, TolvaWaitForJobEnd(TOLVA_JOB_DEVICE, 0, nullptr));
    EXPECT_EQ("Write success.|-2", Statuses().back());
    ClearStatuses();
    chip.SetState(DeviceState::Loader);
    a.sysImage1 = Path("none.img");
    EXPECT_EQ(1, Write(a));
    EXPECT_EQ("Write fail.|-1", Statuses().back());
}

// A second job while one runs is refused (told only to a host that waits), and a cancel
// from the job's own callback stops it without waiting for itself.
TEST_F(DeviceJobTest, AJobWhileOneRunsIsRefusedAndACancelFromTheCallbackStopsIt)
{
    int second = -1;
    std::vector<std::string> secondStatuses;
    onStatus = [&](const std::string& text, int code) {
        if (text == "Downloading ..." && code == 33 && second < 0) {
            WriteArgs again = TwoImages();
            second = Write(again);
            EXPECT_EQ(0u, TolvaCancelDownload());
        }
    };
    EXPECT_EQ(0, Write(TwoImages()));
    ASSERT_TRUE(Finish());
    onStatus = nullptr;
    EXPECT_EQ(1, second);
    EXPECT_EQ((std::vector<std::string>{"Write cancel.|-1"}), FinalsOf(Statuses())) << Join(Statuses());
    const TOLVA_JOB_REPORT report = Report();
    EXPECT_EQ(1, report.cancelled);
    EXPECT_EQ(TOLVA_NO_STEP, report.failedStep);
}

// A chip that starts its boot loader leaves the bus and comes back on its port as a new
// disk: the job follows it there, and another chip waiting in its loader on another port
// is not taken for it.
TEST_F(DeviceJobTest, AfterTheStartTheJobFollowsItsChipToItsPort)
{
    TolvaModel& other = ports.AddChip("1-2");
    chip.SetAwayRounds(3);
    EXPECT_EQ(0, Write(TwoImages()));
    ASSERT_TRUE(Finish());
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_TRUE(ports.TraceOf("1-2").empty()) << Join(ports.TraceOf("1-2"));
    EXPECT_EQ(image1, Area(chip, 1, kAreaBase * 512, kImage1Bytes));
    EXPECT_EQ(Bytes(kImage1Bytes, 0xFF), Area(other, 1, kAreaBase * 512, kImage1Bytes));
}

TEST_F(DeviceJobTest, AChosenPortIsTheOnlyOneSearched)
{
    ports.AddChip("1-2");
    EXPECT_EQ(1, TolvaSelectDevicePort("1-2."));
    EXPECT_EQ(1, TolvaSelectDevicePort("sdb"));
    EXPECT_EQ(0, TolvaSelectDevicePort("1-2"));
    EXPECT_EQ(0, Write(TwoImages()));
    ASSERT_TRUE(Finish());
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_TRUE(ports.TraceOf(kPort).empty()) << Join(ports.TraceOf(kPort));
    EXPECT_FALSE(ports.TraceOf("1-2").empty());
    EXPECT_EQ(0, TolvaSelectDevicePort(""));
}

// The list: the devices that answer the probe, in port order, with their names; no other
// port is opened when the host names some; bad arguments write nothing.
TEST_F(DeviceJobTest, TheListNamesTheDevicesThatAnswerInPortOrder)
{
    ports.AddChip("1-10");
    ports.AddPlainStick("1-3");
    AddListedDisk("1-10", "sdd", 48, "sg3");
    AddListedDisk(kPort, "sdb", 16, "sg1");
    AddListedDisk("1-3", "sdc", 32, "sg2");
    TOLVA_DEVICE_INFO devices[4] = {};
    ASSERT_EQ(2, TolvaListDevices(nullptr, devices, 4));
    EXPECT_EQ(std::string(kPort), devices[0].port);
    EXPECT_STREQ("/dev/sdb", devices[0].disk);
    EXPECT_STREQ("/dev/sg1", devices[0].generic);
    EXPECT_EQ(std::string("Tolva"), devices[0].vendor);
    EXPECT_EQ(std::string("Stick"), devices[0].product);
    EXPECT_EQ(std::string("SN1-1"), devices[0].serial);
    EXPECT_EQ(std::string("1-10"), devices[1].port);
    // Each device found is released again.
    EXPECT_EQ((std::vector<std::string>{"probe", "release"}), ports.TraceOf(kPort));
    EXPECT_EQ((std::vector<std::string>{"probe"}), ports.TraceOf("1-3"));

    ports.ClearCommands();
    TOLVA_DEVICE_INFO one = {};
    EXPECT_EQ(1, TolvaListDevices("1-10,1-3", &one, 1));
    EXPECT_EQ(std::string("1-10"), one.port);
    EXPECT_TRUE(ports.TraceOf(kPort).empty());
    EXPECT_EQ(2, TolvaListDevices(nullptr, devices, 1));  // more than the room: only one filled
    EXPECT_EQ(2, TolvaListDevices(nullptr, nullptr, 0));

    TOLVA_DEVICE_INFO untouched = {};
    untouched.port[0] = 'x';
    for (const char* bad : {"", "1-1,", "1-1;1-3", "/dev/sdb"})
        EXPECT_EQ(-1, TolvaListDevices(bad, &untouched, 1)) << bad;
    EXPECT_EQ(-1, TolvaListDevices(nullptr, nullptr, 1));
    EXPECT_EQ(-1, TolvaListDevices(nullptr, &untouched, -1));
    EXPECT_EQ('x', untouched.port[0]);
}

// While a job runs the list leaves its device alone: the port it follows is listed as it
// is and sent nothing; the other ports are probed.
TEST_F(DeviceJobTest, TheListDuringAJobSendsTheJobsDeviceNothing)
{
    ports.AddChip("1-2");
    AddListedDisk(kPort, "sdb", 16, "sg1");
    AddListedDisk("1-2", "sdc", 32, "sg2");
    int listed = -3;
    std::vector<std::string> jobDeviceBefore, jobDeviceAfter;
    onStatus = [&](const std::string& text, int code) {
        if (text == "Downloading ..." && code == 33 && listed == -3) {
            jobDeviceBefore = ports.TraceOf(kPort);
            TOLVA_DEVICE_INFO devices[4] = {};
            listed = TolvaListDevices(nullptr, devices, 4);
            jobDeviceAfter = ports.TraceOf(kPort);
        }
    };
    EXPECT_EQ(0, Write(TwoImages()));
    ASSERT_TRUE(Finish());
    onStatus = nullptr;
    EXPECT_EQ(2, listed);
    EXPECT_EQ(jobDeviceBefore, jobDeviceAfter);
    EXPECT_EQ((std::vector<std::string>{"probe", "release"}), ports.TraceOf("1-2"));
    EXPECT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
}

TEST_F(DeviceJobTest, TheReportGivesTheFieldsOfTheVersionTheHostHasRoomFor)
{
    WriteBoth();
    TOLVA_JOB_REPORT report;
    std::memset(&report, 0xCC, sizeof report);
    report.cbSize = TOLVA_JOB_REPORT_V1_SIZE;
    ASSERT_EQ(0, TolvaGetJobReport(&report));
    EXPECT_EQ(TOLVA_JOB_REPORT_V1_SIZE, report.cbSize);
    EXPECT_EQ(0, report.result);
    EXPECT_EQ(0xCCCCCCCCu, report.jobSerial);  // version 2's: not written
    report.cbSize = TOLVA_JOB_REPORT_V1_SIZE - 1;
    EXPECT_EQ(1, TolvaGetJobReport(&report));
    EXPECT_EQ(1, TolvaGetJobReport(nullptr));
    EXPECT_EQ(1, TolvaSetHostOptions(0x08));
    EXPECT_EQ(-1, TolvaWaitForJobEnd(3, 0, nullptr));
    EXPECT_STREQ("1.0.0", TolvaLibraryVersion());
}

// With progress on change a percentage is told once where it first comes, as the
// Windows suite expects of the same host option: each file still starts with its
// waiting text at 0 and ends at 100.
TEST_F(DeviceJobTest, ProgressOnChangeTellsTheFirstOfEachPercentage)
{
    MakeFile("big.img", 409600, 5);
    WriteArgs a = TwoImages();
    a.sysImage1 = Path("big.img");
    a.sysImage1Sectors = 800;
    a.sysImage2Sectors = 0;
    const auto run = [&] {
        chip.SetState(DeviceState::Loader);
        ClearStatuses();
        EXPECT_EQ(0, Write(a));
        EXPECT_TRUE(Finish());
        return Statuses();
    };
    const std::vector<std::string> plain = run();
    ASSERT_EQ(0, TolvaSetHostOptions(HOST_OPTION_PROGRESS_ON_CHANGE));
    const std::vector<std::string> onChange = run();
    std::vector<std::string> firstOfEach;
    std::string lastCode;
    for (const std::string& line : plain) {
        const std::string code = line.substr(line.rfind('|') + 1);
        if (code != lastCode)
            firstOfEach.push_back(line);
        lastCode = code;
    }
    EXPECT_EQ(firstOfEach, onChange) << Join(onChange);
    EXPECT_LT(onChange.size(), plain.size());
    EXPECT_EQ("Write success.|-2", onChange.back());
}

}  // namespace
