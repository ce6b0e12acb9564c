// SelectDeviceDrive and ListDevices: which drive the device jobs search, which drives
// hold a device now, and both refused while a device job runs.
#include <algorithm>
#include <atomic>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

class DeviceChoiceTest : public DeviceHostTest {
protected:
    ~DeviceChoiceTest() override { dll->SelectDeviceDrive(0); }
    JobArgs OneImage(int mode = MODE_WRITE)
    {
        image = MakeFile("sys1.img", 8192, 31);
        JobArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 16;
        a.mode = mode;
        return a;
    }
    // The letters whose volumes were opened since the records were last cleared.
    std::string OpenedLetters() const
    {
        std::string letters;
        for (const OpenRecord& open : device.openCalls())
            if (letters.find(open.drive) == std::string::npos)
                letters += open.drive;
        return letters;
    }
    // The commands that reached the volumes of `letter`.
    std::vector<std::string> CommandsTo(char letter) const
    {
        std::vector<CommandRecord> records;
        for (const CommandRecord& r : device.commands())
            if (r.drive == letter)
                records.push_back(r);
        return TraceOf(records);
    }
    std::string List(int* count = nullptr)
    {
        char letters[25] = "unchanged";
        int n = dll->ListDevices(letters, sizeof(letters));
        if (count)
            *count = n;
        return letters;
    }
    std::vector<uint8_t> image;
};

TEST_F(DeviceChoiceTest, TheSearchLooksAtTheChosenDriveOnly)
{
    device.SetVolume('E', VolumeKind::Device);
    device.SetVolume('G', VolumeKind::Device);
    struct Case {
        int letter;
        char deviceDrive;      // where the job's commands go; 0: the device is not found
        std::string searched;  // the letters the job opened, in order
        bool onlyThose;        // and no others
    };
    const Case cases[] = {
        {'G', 'G', "G", true},
        {'g', 'G', "G", true},
        {'F', 0, "F", true},
        {0, 'E', "CDE", false},  // all again: the first device from C: on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("letter ") + (c.letter ? std::string(1, static_cast<char>(c.letter)) : "0"));
        ASSERT_EQ(0, dll->SelectDeviceDrive(c.letter));
        NextLoadingJob();
        device.ClearRecords();
        Write(OneImage());
        Finish();
        const std::vector<StatusMessage> statuses = posts->statuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(c.deviceDrive ? "Write success." : "Write fail.", statuses.back().text) << Join(Statuses());
        const std::string opened = OpenedLetters();
        EXPECT_EQ(c.searched, c.onlyThose ? opened : opened.substr(0, c.searched.size()));
        // The only command another drive may see is the release of the device that the
        // previous job left open, when this job's search fails and lets it go.
        for (char other : std::string("CDEFGH")) {
            if (other != c.deviceDrive) {
                const std::vector<std::string> trace = CommandsTo(other);
                EXPECT_TRUE(trace.empty() || trace == std::vector<std::string>{"release"}) << other << ":\n"
                                                                                            << Join(trace);
            }
        }
        if (c.deviceDrive) {
            EXPECT_FALSE(CommandsTo(c.deviceDrive).empty());
        }
    }
}

TEST_F(DeviceChoiceTest, ListDevicesNamesTheDrivesThatAnswerTheProbeAndReleasesThem)
{
    device.SetVolume('D', VolumeKind::NonUsb);
    device.SetVolume('E', VolumeKind::Device);
    device.SetVolume('F', VolumeKind::RefusesProbe);
    device.SetVolume('H', VolumeKind::Device);
    device.SetVolume('Z', VolumeKind::Device);
    ASSERT_EQ(0, dll->SelectDeviceDrive('H'));  // a choice does not narrow the list
    device.ClearRecords();
    int count = 0;
    EXPECT_EQ("EHZ", List(&count));
    EXPECT_EQ(3, count);
    for (char letter : std::string("EHZ"))
        EXPECT_EQ((std::vector<std::string>{"probe", "release"}), CommandsTo(letter)) << letter;
    EXPECT_EQ((std::vector<std::string>{"probe"}), CommandsTo('F'));
    EXPECT_TRUE(CommandsTo('D').empty());
    EXPECT_EQ(0, device.openHandles()) << "every volume is closed again";
    EXPECT_EQ(0, device.badCloses());
    const std::vector<OpenRecord> opens = device.openCalls();
    EXPECT_TRUE(std::none_of(opens.begin(), opens.end(), [](const OpenRecord& o) { return o.drive < 'C'; }))
        << "A: and B: are never opened";

    device.SetVolume('E', VolumeKind::Absent);
    device.SetVolume('H', VolumeKind::Absent);
    device.SetVolume('Z', VolumeKind::Absent);
    EXPECT_EQ("", List(&count));
    EXPECT_EQ(0, count);
}

// The device an earlier job left open stays as it is: it is asked with the link check on
// its own handle, without a second handle or a release, and the next job of mode 3 still
// uses it. Once it is taken off, it is no longer listed.
TEST_F(DeviceChoiceTest, ListDevicesLeavesTheHeldDeviceAlone)
{
    device.SetVolume('G', VolumeKind::Device);
    Write(OneImage());
    Finish();
    device.ClearRecords();
    EXPECT_EQ("EG", List());
    EXPECT_TRUE(CommandsTo('E').empty()) << "sent to the held device: " << Join(CommandsTo('E'));
    EXPECT_EQ(0, device.opens('E'));
    ResetPosts();
    Write(OneImage(MODE_VERIFY));
    Finish();
    EXPECT_EQ("Verify success.", posts->statuses().back().text) << Join(Statuses());
    EXPECT_FALSE(CommandsTo('E').empty()) << "the verification ran on the held device";

    // Taken off and put back, the device at E: is another for the old handle: it is
    // probed anew, as any other drive, and listed.
    device.PlugInAgain();
    device.ClearRecords();
    EXPECT_EQ("EG", List()) << "a device back at the held letter is listed";
    EXPECT_EQ(1, device.opens('E'));
    EXPECT_EQ((std::vector<std::string>{"probe", "release"}), CommandsTo('E')) << Join(CommandsTo('E'));

    device.SetVolume('E', VolumeKind::Absent);
    EXPECT_EQ("G", List()) << "a held device taken off is not listed";
}

// ListDevicesAmong opens and probes the drives it is given and no other; what it refuses
// it leaves untouched.
TEST_F(DeviceChoiceTest, ListDevicesAmongTouchesOnlyTheDrivesItIsGiven)
{
    device.SetVolume('G', VolumeKind::Device);
    struct Case {
        const char* drives;
        int result;
        const char* letters;
        const char* opened;  // the letters whose volumes were opened
    } const cases[] = {
        {"g", 1, "G", "G"},        {"GE", 2, "EG", "EG"},      {"F", 0, "", "F"},
        {"EEE", 1, "E", "E"},      {nullptr, -1, "untouched", ""}, {"", -1, "untouched", ""},
        {"E1", -1, "untouched", ""}, {"AE", -1, "untouched", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drives ? c.drives : "(null)");
        device.ClearRecords();
        char letters[25] = "untouched";
        EXPECT_EQ(c.result, dll->ListDevicesAmong(c.drives, letters, sizeof(letters)));
        EXPECT_STREQ(c.letters, letters);
        std::string opened = OpenedLetters();
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(c.opened, opened);
    }
}

// While a device job runs, from its first message to its last, neither the choice nor
// the list reaches the channel; the running job is not disturbed.
TEST_F(DeviceChoiceTest, ChoiceAndListAreRefusedWhileADeviceJobRuns)
{
    device.SetVolume('G', VolumeKind::Device);
    int select = -9, listed = -9;
    char letters[25] = "unchanged";
    posts->OnFirst([](const PostCall& call) { return call.text == "Wait USB device to download sys1.img ..."; },
                   [&](const PostCall&) {
                       select = dll->SelectDeviceDrive('G');
                       listed = dll->ListDevices(letters, sizeof(letters));
                   });
    device.ClearRecords();
    Write(OneImage());
    Finish();
    EXPECT_EQ(1, select);
    EXPECT_EQ(-2, listed);
    EXPECT_STREQ("unchanged", letters);
    EXPECT_EQ("Write success.", posts->statuses().back().text) << Join(Statuses());
    EXPECT_TRUE(CommandsTo('G').empty()) << "nothing probed G during the job";
    ASSERT_EQ(0, dll->SelectDeviceDrive(0));
    EXPECT_EQ("EG", List());
}

// Another thread lists the devices and sets the choice again and again while the host
// starts one job after another: each Write starts its job (a new serial, its own report),
// and each call of the other thread gives one of its documented answers.
TEST_F(DeviceChoiceTest, EveryWriteStartsItsJobWhileAnotherThreadCallsTheHostApi)
{
    std::atomic<bool> stop{false};
    std::atomic<int> listed{0}, unexpected{0};
    std::string firstUnexpected;
    std::thread other([&] {
        char letters[25];
        while (!stop) {
            const int n = dll->ListDevices(letters, sizeof(letters));
            const int chosen = dll->SelectDeviceDrive(0);
            if ((n != -2 && (n < 0 || n > 24)) || (chosen != 0 && chosen != 1)) {
                if (unexpected++ == 0)
                    firstUnexpected = std::to_string(n) + " " + std::to_string(chosen);
            }
            if (n >= 0)
                ++listed;
        }
    });
    const JobArgs args = OneImage();
    constexpr int kTries = 150;
    int started = 0;
    for (int i = 0; i < kTries; ++i) {
        SCOPED_TRACE("try " + std::to_string(i));
        device.SetState(DeviceState::Loader);
        DWORD before = 0, after = 0;
        ASSERT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &before));
        EXPECT_EQ(1, Write(args));
        ASSERT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &after));
        if (after != before + 1) {
            ADD_FAILURE() << "the call started no job";
            continue;
        }
        ++started;
        TOLVA_JOB_REPORT report = {};
        report.cbSize = sizeof(report);
        ASSERT_EQ(0, dll->GetJobReport(&report));
        EXPECT_EQ(after, report.jobSerial);
        EXPECT_STREQ("Write success.", report.finalText);
        PumpWaitingMessages();
    }
    stop = true;
    other.join();
    EXPECT_EQ(kTries, started);
    EXPECT_EQ(0, unexpected.load()) << firstUnexpected;
    EXPECT_GT(listed.load(), 0) << "the other thread's calls never met a time without a job";
}

}  // namespace
