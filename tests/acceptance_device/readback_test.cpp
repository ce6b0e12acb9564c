// Jobs that read the system images back: upload into files (mode 2), comparison with
// files (mode 3), and loading followed by upload (mode 18) with the partition-end rule.
#include <algorithm>
#include <cstring>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

constexpr int kDiskOffset = 4096;  // area base sector 8
constexpr uint32_t kAreaBase = 8;

class ReadBackTest : public DeviceHostTest {
protected:
    // A mode 1 job that writes both images and leaves the device open for the next job.
    void WriteImagesFirst()
    {
        image1 = MakeFile("sys1.img", 12388, 41);
        image2 = MakeFile("sys2.img", 3000, 42);
        Write(Args(1));
        Finish();
        ASSERT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
        ResetPosts();
        device.ClearRecords();
    }
    JobArgs Args(int mode)
    {
        JobArgs a;
        a.mode = mode;
        a.sysImage1 = Path("sys1.img");
        a.sysImage1Sectors = 25;
        a.sysImage2 = Path("sys2.img");
        a.sysImage2Sectors = 6;
        a.diskOffset = kDiskOffset;
        if (mode == 2) {
            a.ubpFile = Path("out1.bin");
            a.writerFile = Path("out2.bin");
        }
        return a;
    }
    std::vector<SeenDialog> BoxesWith(const std::string& text) const
    {
        std::vector<SeenDialog> out;
        for (const SeenDialog& d : watcher.boxes())
            if (d.text == text)
                out.push_back(d);
        return out;
    }
    std::vector<uint8_t> image1, image2;
};

TEST_F(ReadBackTest, UploadReadsBothImagesIntoTheFilesNamedAsLoaderAndWriter)
{
    WriteImagesFirst();
    EXPECT_EQ(1, Write(Args(2)));
    Finish();
    const std::vector<std::string> expected = {
        "Wait USB device to upload ...|0", "Uploading ...|0",   "Uploading ...|33", "Uploading ...|66",
        "Uploading ...|99",                "Uploading ...|100", "Wait USB device to upload ...|0",
        "Uploading ...|0",                 "Uploading ...|100", "Upload success.|-2"};
    EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    EXPECT_EQ(image1, ReadFileBytes(Path("out1.bin")));
    EXPECT_EQ(image2, ReadFileBytes(Path("out2.bin")));
    // Modes 2 and 3 use the device the earlier job left open: no search.
    const std::vector<std::string> trace = {"addr=8", "area=1", "check", "addr=0", "R2", "addr=8", "R2", "addr=10",
                                            "R2",     "addr=18", "R1",   "end",    "check", "addr=19", "R2", "end"};
    EXPECT_EQ(trace, Trace()) << Join(Trace());
    // After its last message a modeless upload still shows its success box, owned by no window.
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Upload success ...", calls[0].text);
    EXPECT_EQ("Success", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), calls[0].type);
    EXPECT_EQ(nullptr, calls[0].owner);
}

TEST_F(ReadBackTest, UploadWithoutItsLengthReferenceReadsTheSectorCounts)
{
    WriteImagesFirst();
    JobArgs a = Args(2);
    a.sysImage1 = Path("no-such-reference.img");
    a.sysImage1Sectors = 3;
    a.sysImage2Sectors = 0;
    Write(a);
    Finish();
    EXPECT_EQ("Upload success.|-2", Statuses().back()) << Join(Statuses());
    EXPECT_EQ(std::vector<uint8_t>(image1.begin(), image1.begin() + 1536), ReadFileBytes(Path("out1.bin")));
    EXPECT_FALSE(FileExists(Path("out2.bin")));
}

TEST_F(ReadBackTest, ShortReadDuringUploadFails)
{
    WriteImagesFirst();
    device.AnswerShort(0x71, 1000);
    Write(Args(2));
    Finish();
    const std::vector<std::string> expected = {"Wait USB device to upload ...|0", "Uploading ...|0",
                                               "Upload to be failed.|-1", "Upload fail.|-1"};
    EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(ReadBackTest, ModalUploadShowsItsSuccessBoxOnTheDialogAndReturnsZero)
{
    WriteImagesFirst();
    JobArgs a = Args(2);
    a.modal = 1;
    EXPECT_EQ(0, Write(a));
    EXPECT_TRUE(posts->statuses().empty());
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Upload success ...", calls[0].text);
    EXPECT_EQ("Success", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), calls[0].type);
    bool ownedByJobDialog = false;
    for (const SeenDialog& d : watcher.seen())
        ownedByJobDialog |= d.isJobDialog && d.hwnd == calls[0].owner && d.caption == "Uploading file...";
    EXPECT_TRUE(ownedByJobDialog);
    EXPECT_EQ(image1, ReadFileBytes(Path("out1.bin")));
}

// A job of mode 2 or 3 in a library that never opened the device has nothing to use.
TEST_F(ReadBackTest, UploadOrVerifyWithNoDeviceOpenedFails)
{
    MakeFile("sys1.img", 5000, 43);
    struct Case {
        int mode;
        const char* waiting;
        const char* fail;
    };
    const Case cases[] = {{2, "Wait USB device to upload ...|0", "Upload fail.|-1"},
                          {3, "Wait USB device to verify sys1.img ...|0", "Verify fail.|-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ResetPosts();
        JobArgs a = Args(c.mode);
        a.sysImage2Sectors = 0;
        Write(a);
        Finish();
        const std::vector<std::string> expected = {c.waiting, "USB device open failed.|-1", c.fail};
        EXPECT_EQ(expected, Statuses()) << Join(Statuses());
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
    }
}

TEST_F(ReadBackTest, VerifyComparesEachImageWithItsFile)
{
    WriteImagesFirst();
    const std::vector<std::string> head = {"Wait USB device to verify cmp1.img ...|0", "Verifying ...|0",
                                           "Verifying ...|33"};
    struct Case {
        const char* what;
        long changedByte;  // in the first comparison file, -1 for none
        bool missingSecond;
        std::vector<std::string> tail;  // the statuses behind `head`
    };
    const Case cases[] = {
        {"equal", -1, false,
         {"Verifying ...|66", "Verifying ...|99", "Verifying ...|100", "Wait USB device to verify cmp2.img ...|0",
          "Verifying ...|0", "Verifying ...|100", "Verify success.|-2"}},
        {"difference in a full block", 5000, false, {"Verify fail.|-1"}},
        {"difference in the last block", 12300, false,
         {"Verifying ...|66", "Verifying ...|99", "Verify to be failed.|-1", "Verify fail.|-1"}},
        {"second file named but missing", -1, true,
         {"Verifying ...|66", "Verifying ...|99", "Verifying ...|100", "Verify file open failed.|-1",
          "Verify fail.|-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> cmp1 = image1;
        if (c.changedByte >= 0)
            cmp1[c.changedByte] ^= 0x5A;
        WriteFileBytes(Path("cmp1.img"), cmp1);
        DeleteFileA(Path("cmp2.img").c_str());
        if (!c.missingSecond)
            WriteFileBytes(Path("cmp2.img"), image2);
        JobArgs a = Args(3);
        a.sysImage1 = Path("cmp1.img");
        a.sysImage2 = Path("cmp2.img");
        ResetPosts();
        Write(a);
        Finish();
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    }
    EXPECT_TRUE(boxes->calls().empty()) << "a modeless verification shows no box";
}

TEST_F(ReadBackTest, VerifySkipsAnImageLeftOut)
{
    WriteImagesFirst();
    JobArgs a = Args(3);
    a.sysImage2.clear();
    Write(a);
    Finish();
    EXPECT_EQ("Verify success.|-2", Statuses().back()) << Join(Statuses());
    for (const std::string& s : Statuses())
        EXPECT_EQ(std::string::npos, s.find("sys2.img"));
}

TEST_F(ReadBackTest, ModalVerifyEndsWithSuccessOrErrorBoxOnTheDialog)
{
    WriteImagesFirst();
    struct Case {
        bool equal;
        int result;
        const char* text;
        const char* caption;
        UINT type;
    };
    const Case cases[] = {{true, 0, "Verify success...", "Success", MB_OK},
                          {false, 1, "Verify to be failed.", "Error", MB_ICONERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> cmp1 = image1;
        if (!c.equal)
            cmp1.back() ^= 1;
        WriteFileBytes(Path("cmp1.img"), cmp1);
        JobArgs a = Args(3);
        a.sysImage1 = Path("cmp1.img");
        a.sysImage2.clear();
        a.modal = 1;
        const size_t before = boxes->calls().size();
        EXPECT_EQ(c.result, Write(a));
        const std::vector<BoxCall> calls = boxes->calls();
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ(c.text, calls.back().text);
        EXPECT_EQ(c.caption, calls.back().caption);
        EXPECT_EQ(c.type, calls.back().type);
        bool ownedByJobDialog = false;
        for (const SeenDialog& d : watcher.seen())
            ownedByJobDialog |= d.isJobDialog && d.hwnd == calls.back().owner && d.caption == "Verifying file...";
        EXPECT_TRUE(ownedByJobDialog);
    }
    EXPECT_TRUE(posts->statuses().empty());
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Mode 18 reads the first image back and, by storage media type, takes the end of the
// first partition from its first or second block to find where the second image starts.
TEST_F(ReadBackTest, LoadAndUploadPlacesTheSecondImageBehindTheFirstPartition)
{
    constexpr uint32_t kBase = 50;  // sysDiskBase, taken with mode 0x92
    std::vector<uint8_t> first = PatternBytes(24 * 512, 51);
    PutLe32(first, 0x1C6, 63);  // block 0: partition from sector 63, 1000 sectors
    PutLe32(first, 0x1CA, 1000);
    PutLe32(first, 4096 + 0x1C6, 100);  // block 1: from sector 100, 200 sectors
    PutLe32(first, 4096 + 0x1CA, 200);
    device.WriteArea(1, (kAreaBase + kBase) * 512, first);
    struct Case {
        unsigned storageType;
        uint32_t secondSector;  // behind sysDiskBase
    };
    const Case cases[] = {{0, 1063}, {1, 332}, {2, 24}};
    std::vector<std::vector<uint8_t>> seconds;
    uint32_t seed = 60;
    for (const Case& c : cases) {
        seconds.push_back(PatternBytes(1536, ++seed));
        device.WriteArea(1, (kAreaBase + kBase + c.secondSector) * 512, seconds.back());
    }
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("storage media type " + std::to_string(c.storageType));
        JobArgs a;
        a.flags = c.storageType;
        a.mode = 0x92;
        a.sysDiskBase = static_cast<int>(kBase);
        a.diskOffset = kDiskOffset;
        a.sysImage1 = Path("up1.bin");
        a.sysImage1Sectors = 24;
        a.sysImage2 = Path("up2.bin");
        a.sysImage2Sectors = 3;
        NextLoadingJob();
        const size_t boxesBefore = boxes->calls().size();
        EXPECT_EQ(1, Write(a));
        Finish();
        const std::vector<std::string> s = Statuses();
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ("Wait USB device to download boot.bin ...|0", s.front());
        EXPECT_EQ("Upload success.|-2", s.back()) << Join(s);
        EXPECT_EQ(2, std::count(s.begin(), s.end(), "Wait USB device to upload ...|0"));
        EXPECT_EQ(first, ReadFileBytes(Path("up1.bin")));
        EXPECT_EQ(seconds[i], ReadFileBytes(Path("up2.bin")));
        ASSERT_EQ(boxesBefore + 1, boxes->calls().size());
        EXPECT_EQ("Upload success ...", boxes->calls().back().text);
        EXPECT_EQ(boot, device.Memory(0xFFE7A000u, kBootSize));
    }
}

}  // namespace
