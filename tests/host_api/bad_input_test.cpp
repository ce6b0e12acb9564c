// What the new exports refuse: the result says so, and nothing changes.
#include <cstring>
#include <initializer_list>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

class BadInputTest : public DeviceHostTest {
protected:
    // Runs before the base fixture's destructor, while `dll` can still be called. Zero means no
    // chosen drive and no options.
    ~BadInputTest() override
    {
        dll->SelectDeviceDrive(0);
        dll->SetHostOptions(0);
    }
    // The sector count is rounded down, so pass multiples of 512: 4096 bytes give 8 sectors.
    JobArgs OneImage(size_t bytes = 4096)
    {
        MakeFile("sys1.img", bytes, 51);
        JobArgs a;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = static_cast<int>(bytes / 512);
        return a;
    }
    // The drive letter where the next job's device commands go.
    char JobDrive()
    {
        // The records are cleared after NextLoadingJob and right before the job, so the front
        // record is this job's first command. Returns 0 when no command was recorded.
        NextLoadingJob();
        device.ClearRecords();
        Write(OneImage());
        Finish();
        const std::vector<CommandRecord> records = device.commands();
        return records.empty() ? 0 : records.front().drive;
    }
};

TEST_F(BadInputTest, SelectDeviceDriveTakesOnlyADriveLetterCToZOrZero)
{
    for (int letter : std::initializer_list<int>{'C', 'c', 'E', 'Z', 'z', 0})
        EXPECT_EQ(0, dll->SelectDeviceDrive(letter)) << letter;
    // E: holds a device by default, so a search without a choice would stop there. Choosing G
    // makes a lost choice visible in JobDrive.
    device.SetVolume('G', VolumeKind::Device);
    ASSERT_EQ(0, dll->SelectDeviceDrive('G'));
    // '@', '[', '`' and '{' are the direct neighbours of the two letter ranges. 'E' + 256 is 325
    // and 'E' - 256 is -187: both have the low byte of 'E', so they would pass if the value were
    // cut to a char before the range check.
    for (int letter : std::initializer_list<int>{'A', 'B', 'a', 'b', '@', '[', '`', '{', '1', ' ', -1, 'E' + 256, 'E' - 256, 0x7FFFFFFF,
                       static_cast<int>(0x80000000)})
        EXPECT_EQ(1, dll->SelectDeviceDrive(letter)) << letter;
    EXPECT_EQ('G', JobDrive()) << "the refused calls left the choice as it was";
}

TEST_F(BadInputTest, ListDevicesRefusesANullOrShortBufferAndWritesNothing)
{
    device.SetVolume('G', VolumeKind::Device);
    struct Case {
        bool nullBuffer;
        int size;
        int result;
        const char* text;  // what the buffer holds afterwards
    };
    // Two drives answer, E and G, so the text needs 3 bytes with its terminator. Size 2 is one
    // short and gets -1, not a list cut to "E"; size 3 just fits.
    const Case cases[] = {
        {true, 25, -1, "untouched"}, {true, 0, -1, "untouched"}, {false, 0, -1, "untouched"},
        {false, -1, -1, "untouched"}, {false, static_cast<int>(0x80000000), -1, "untouched"},
        {false, 1, -1, "untouched"}, {false, 2, -1, "untouched"}, {false, 3, 2, "EG"}, {false, 25, 2, "EG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nullBuffer ? "null" : "buffer") + " of " + std::to_string(c.size));
        // Refilled for each case and always 32 bytes long, whatever size the call is told, so a
        // write past the stated size lands in the buffer and shows in the comparison.
        char buffer[32] = "untouched";
        EXPECT_EQ(c.result, dll->ListDevices(c.nullBuffer ? nullptr : buffer, c.size));
        EXPECT_STREQ(c.text, buffer);
    }
    EXPECT_EQ(0, device.openHandles());
}

TEST_F(BadInputTest, SetHostOptionsRefusesUnknownBits)
{
    for (unsigned options : {0u, 1u, 2u, 3u, 4u, 5u, 7u})
        EXPECT_EQ(0, dll->SetHostOptions(options)) << options;
    ASSERT_EQ(0, dll->SetHostOptions(HOST_OPTION_PROGRESS_ON_CHANGE));
    for (unsigned options : {8u, 9u, 15u, 0x100u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(1, dll->SetHostOptions(options)) << options;
    // The option set before the refusals is still in effect: no percentage twice.
    Write(OneImage(400 * 4096));
    Finish();
    const std::vector<StatusMessage> statuses = posts->statuses();
    for (size_t i = 1; i < statuses.size(); ++i)
        EXPECT_NE(statuses[i - 1].code, statuses[i].code) << "message " << i << "\n" << Describe(statuses);
}

TEST_F(BadInputTest, GetJobReportRefusesANullPointerASizeBelowTheFirstVersionAndTheTimeBeforeAnyJob)
{
    TOLVA_JOB_REPORT report;
    std::memset(&report, 0xCD, sizeof(report));
    report.cbSize = sizeof(report);
    EXPECT_EQ(1, dll->GetJobReport(&report)) << "no job has ended in this DLL yet";
    EXPECT_EQ(0xCDCDCDCDu, report.errorCode) << "nothing written";
    EXPECT_EQ(1, dll->GetJobReport(nullptr));

    Write(OneImage());
    Finish();
    for (DWORD size : {0u, 4u, TOLVA_JOB_REPORT_V1_SIZE - 1}) {
        std::memset(&report, 0xCD, sizeof(report));
        report.cbSize = size;
        EXPECT_EQ(1, dll->GetJobReport(&report)) << size;
        EXPECT_EQ(size, report.cbSize);
        EXPECT_EQ(0xCDCDCDCDu, report.errorCode) << "nothing written";
    }
    EXPECT_EQ(1, dll->GetJobReport(nullptr));
}

// A host built with the first version's report, one built with this one and one built with
// a later, larger one all get the fields they know; nothing is written beyond this version.
TEST_F(BadInputTest, GetJobReportFillsWhatFitsInTheCallersVersion)
{
    DWORD serial = 0;
    Write(OneImage());
    Finish();
    ASSERT_EQ(TOLVA_JOB_ENDED, dll->WaitForJobEnd(TOLVA_JOB_DEVICE, INFINITE, &serial));
    ASSERT_NE(0u, serial);
    struct Case {
        DWORD size;
        bool serialFits;
    } const cases[] = {
        {TOLVA_JOB_REPORT_V1_SIZE, false},
        {TOLVA_JOB_REPORT_V1_SIZE + 3, false},
        {sizeof(TOLVA_JOB_REPORT), true},
        {sizeof(TOLVA_JOB_REPORT) + 64, true},
        {0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        struct {
            TOLVA_JOB_REPORT report;
            BYTE beyond[64];
        } room;
        std::memset(&room, 0xCD, sizeof(room));
        room.report.cbSize = c.size;
        ASSERT_EQ(0, dll->GetJobReport(&room.report));
        EXPECT_EQ(c.size, room.report.cbSize) << "left as the caller set it";
        EXPECT_EQ(0, room.report.result);
        EXPECT_STREQ("Write success.", room.report.finalText);
        EXPECT_EQ(c.serialFits ? serial : 0xCDCDCDCDu, room.report.jobSerial);
        EXPECT_EQ(0xCD, room.beyond[0]) << "nothing beyond this version's report";
    }
}

}  // namespace
