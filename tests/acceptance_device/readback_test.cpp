// Jobs that read the system images back: upload into files (mode 2), comparison with
// files (mode 3), and loading followed by upload (mode 18) with the partition-end rule.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "TolvaWriter.h"
#include "device_host.h"

namespace {

// A byte offset, while the constant below is the same place in sectors: 4096 / 512 = 8. The two
// must change together, since the jobs are given the bytes and the tests put data into the area by
// sector.
constexpr int kDiskOffset = 4096;  // area base sector 8
constexpr uint32_t kAreaBase = 8;

// Modes 2 and 3 work on the device that an earlier job left open, so their success tests call
// WriteImagesFirst and then look at the posts and commands of the job under test alone. Args
// describes a job on the same two images at the same offset, and a test changes single fields of
// it to make its case.
class ReadBackTest : public DeviceHostTest {
protected:
    // A mode 1 job that writes both images and leaves the device open for the next job.
    void WriteImagesFirst()
    {
        // The sizes are chosen for blocks of 4096 bytes: 12388 = 3 * 4096 + 100 gives three full
        // blocks and a short last one, and 3000 gives a single short block. Different seeds keep
        // the contents apart, so data read from the wrong place does not compare equal.
        image1 = MakeFile("sys1.img", 12388, 41);
        image2 = MakeFile("sys2.img", 3000, 42);
        Write(Args(1));
        Finish();
        // Checked here because the job that follows depends on the open device and on both images
        // being in place. ASSERT_EQ requires that this helper returns void.
        ASSERT_EQ("Write success.|-2", Statuses().back()) << Join(Statuses());
        ResetPosts();
        device.ClearRecords();
    }
    JobArgs Args(int mode)
    {
        JobArgs a;
        a.mode = mode;
        a.sysImage1 = Path("sys1.img");
        // Sector counts are rounded up: 12388 / 512 is a little over 24, so 25, and 3000 / 512 is
        // under 6, so 6. The second image starts right behind these 25 sectors.
        a.sysImage1Sectors = 25;
        a.sysImage2 = Path("sys2.img");
        a.sysImage2Sectors = 6;
        a.diskOffset = kDiskOffset;
        // In an upload these two fields name the files to be created, one for each image. In the
        // other modes they keep the defaults of JobArgs.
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
    // Contents of sys1.img and sys2.img, empty until WriteImagesFirst or the test itself makes the
    // files. Uploads are compared with them, and comparison files are copies of them with a byte
    // changed.
    std::vector<uint8_t> image1, image2;
};

// Upload file names are taken as given: a plain name in the host's current folder, a
// path as it stands.
TEST_F(ReadBackTest, UploadReadsBothImagesIntoTheFilesNamedAsLoaderAndWriter)
{
    WriteImagesFirst();
    char oldDir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, oldDir);
    // The current folder belongs to the whole process, and the job may open the plain name after
    // Write has returned. That is why the old folder comes back only after Finish.
    SetCurrentDirectoryA(dir.c_str());
    JobArgs a = Args(2);
    a.ubpFile = "out1.bin";
    // A modeless call that starts its job returns 1, but so does a refused one, so the statuses
    // below are what proves the upload.
    EXPECT_EQ(1, Write(a));
    Finish();
    SetCurrentDirectoryA(oldDir);
    // The percentages follow the blocks: 4096, 8192 and 12288 of 12388 bytes are 33, 66 and 99,
    // and the last 100 bytes make 100. The second image fits in one block and goes from 0 straight
    // to 100.
    const std::vector<std::string> expected = {
        "Wait USB device to upload ...|0", "Uploading ...|0",   "Uploading ...|33", "Uploading ...|66",
        "Uploading ...|99",                "Uploading ...|100", "Wait USB device to upload ...|0",
        "Uploading ...|0",                 "Uploading ...|100", "Upload success.|-2"};
    EXPECT_EQ(expected, Statuses()) << Join(Statuses());
    // Equality includes the length. The file has 12388 bytes and not 25 * 512 = 12800, because the
    // upload takes its length from the existing sys1.img.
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

// When the file named as sysImage1 does not exist, the upload still succeeds and its length is the
// sector count times 512.
TEST_F(ReadBackTest, UploadWithoutItsLengthReferenceReadsTheSectorCounts)
{
    WriteImagesFirst();
    JobArgs a = Args(2);
    a.sysImage1 = Path("no-such-reference.img");
    // 3 * 512 = 1536 bytes are expected, well below the 12388 of the image on the device, so a
    // length taken from anywhere else would show.
    a.sysImage1Sectors = 3;
    // A count of zero leaves the second image out, although sys2.img exists and out2.bin is named.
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
    // Command 0x71 is the block read; the device gives 1000 bytes where the first block asks for
    // more.
    device.AnswerShort(0x71, 1000);
    Write(Args(2));
    Finish();
    // The failure comes in the first block, so no percentage above 0 is posted and the second
    // image is never announced. The reason comes first, then the closing text of the mode.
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
    // A modal call returns after its dialog has closed, so no Finish is needed before the checks.
    // Here 0 means success, unlike the 1 of a modeless start.
    EXPECT_EQ(0, Write(a));
    EXPECT_TRUE(posts->statuses().empty());
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Upload success ...", calls[0].text);
    EXPECT_EQ("Success", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), calls[0].type);
    // The box's owner has to be found among the dialogs the watcher recorded, as a job dialog with
    // the upload caption. A comparison with null alone would also accept the host's window.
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
    // Both modes run the same three statuses: what the job waits for, the reason, and the mode's
    // own failure. Only the verification names its file in the first one.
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
        // No command at all means that the job did not go looking for a device either, although
        // one may be present.
        EXPECT_TRUE(device.commands().empty()) << Join(Trace());
    }
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(ReadBackTest, VerifyComparesEachImageWithItsFile)
{
    WriteImagesFirst();
    // Common to all cases, because the first 4096 bytes are equal in each of them: the first
    // changed byte is at 5000.
    const std::vector<std::string> head = {"Wait USB device to verify cmp1.img ...|0", "Verifying ...|0",
                                           "Verifying ...|33"};
    struct Case {
        const char* what;
        long changedByte;  // in the first comparison file, -1 for none
        bool missingSecond;
        std::vector<std::string> tail;  // the statuses behind `head`
    };
    // Byte 5000 lies in the second block (4096 to 8191), so 33 is the last percentage; byte 12300
    // lies in the last block, behind 99. A difference in a full block ends with the mode's failure
    // alone, while one in the last block is preceded by a reason. The missing second file is
    // noticed after the first image has reached 100, and its waiting text is not posted.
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
        // XOR with a nonzero value changes the byte whatever it was, so the case cannot turn into
        // an equal one by chance.
        if (c.changedByte >= 0)
            cmp1[c.changedByte] ^= 0x5A;
        WriteFileBytes(Path("cmp1.img"), cmp1);
        // The case before has left its cmp2.img behind; without the deletion the missing file
        // would exist.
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
    // The records were last cleared in WriteImagesFirst, so this trace covers all four
    // verifications. None of them may probe for a device or write a block, even after an earlier
    // one has failed.
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(0, std::count(trace.begin(), trace.end(), "probe")) << "verify uses the open device\n" << Join(trace);
    EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [](const std::string& t) { return t[0] == 'W'; }))
        << Join(trace);
}

// An image left out is not compared; a comparison file named but missing fails its step
// before the device is asked for anything.
TEST_F(ReadBackTest, VerifySkipsAnImageLeftOut)
{
    WriteImagesFirst();
    struct Case {
        const char* what;
        const char* image1;  // null: left out
        bool image2;
        std::vector<std::string> finals;
        bool touchesDevice;
    };
    // With both images left out the job still ends in success and sends the device nothing. An
    // empty name means left out, while a name without a file is an error.
    const Case cases[] = {
        {"second left out", "sys1.img", false, {"Verify success.|-2"}, true},
        {"both left out", nullptr, false, {"Verify success.|-2"}, false},
        {"first named but missing", "no-such-file.img", false, {"Verify file open failed.|-1", "Verify fail.|-1"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPosts();
        // Cleared for each case, since the check of touchesDevice needs the commands of this job
        // alone.
        device.ClearRecords();
        JobArgs a = Args(3);
        a.sysImage1 = c.image1 ? Path(c.image1) : "";
        if (!c.image2)
            a.sysImage2.clear();
        Write(a);
        Finish();
        EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
        // A verification announces each image by its file name, so a step run for the second image
        // by mistake would show here.
        for (const std::string& s : Statuses())
            EXPECT_EQ(std::string::npos, s.find("sys2.img"));
        EXPECT_EQ(c.touchesDevice, !device.commands().empty()) << Join(Trace());
    }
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
    // The returned value is the reverse of a truth value: 0 for equal, 1 for different. The error
    // box carries the reason, and the mode's closing failure text gets no box of its own.
    const Case cases[] = {{true, 0, "Verify success...", "Success", MB_OK},
                          {false, 1, "Verify to be failed.", "Error", MB_ICONERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> cmp1 = image1;
        // The last byte, 12387, is in the short last block, where a difference has a reason text
        // to show. A difference in a full block has none in the modeless statuses.
        if (!c.equal)
            cmp1.back() ^= 1;
        WriteFileBytes(Path("cmp1.img"), cmp1);
        JobArgs a = Args(3);
        a.sysImage1 = Path("cmp1.img");
        a.sysImage2.clear();
        a.modal = 1;
        // The box log runs on over both cases, so the test counts from here and looks at the
        // newest entry.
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

// Stores the value with its lowest byte first: 1000, which is 0x3E8, becomes E8 03 00 00. The
// caller must make sure that four bytes fit behind `at`.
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
    // 24 sectors are three full blocks of 4096 bytes, so block 1 starts at byte 4096. Both blocks
    // get a partition entry with different numbers, and the place of the second read then tells
    // which one was used. In a boot record the first entry is at 0x1BE, with its start sector at
    // +8 and its length at +12.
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
    // Type 0 adds up block 0: 63 + 1000 = 1063. Type 1 adds up block 1 and 32 more: 100 + 200 + 32
    // = 332. Type 2 ignores the entries and continues behind the 24 sectors of the first image.
    const Case cases[] = {{0, 1063}, {1, 332}, {2, 24}};
    std::vector<std::vector<uint8_t>> seconds;
    uint32_t seed = 60;
    for (const Case& c : cases) {
        // Each place gets its own pattern, with seeds 61 to 63, so reading one of the other two
        // places gives different bytes. All three are written before the first job and stay there
        // for the later ones.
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
        // Mode 18 needs the loader and writer names for its loading part, so the image names are
        // the files to be created here, unlike in mode 2.
        a.sysImage1 = Path("up1.bin");
        a.sysImage1Sectors = 24;
        a.sysImage2 = Path("up2.bin");
        a.sysImage2Sectors = 3;
        // Each pass loads boot.bin anew, and the checks on the first status and on the count of
        // two hold only for the posts of this one job.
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
        // Shows that the loading part really ran before the upload: the device holds the boot
        // loader's bytes.
        EXPECT_EQ(boot, device.Memory(0xFFE7A000u, kBootSize));
    }
}

// A modal verify that succeeds leaves the whole file in the dialog's counters while its
// success box, owned by the dialog, waits for the user.
TEST_F(ReadBackTest, ModalVerifyShowsTheWholeFileInItsCounters)
{
    WriteImagesFirst();
    watcher.ClearRules();  // the box waits until the user below has read the dialog
    DialogCounters shown;
    HWND boxOwner = nullptr;
    // Write blocks this thread until the dialog closes, so the user who reads and answers it needs
    // a thread of its own.
    std::thread user([&] {
        HWND box = watcher.WaitFor("Success");
        HWND dialog = watcher.WaitForJobDialog(100);
        boxOwner = GetWindow(box, GW_OWNER);
        // The box can appear before the dialog has redrawn its counters, so the remaining count
        // gets up to 500 * 10 ms to reach 0. The loop also ends without it, and the comparison
        // below then fails with the values seen.
        for (int i = 0; i < 500 && DialogWatcher::ControlText(dialog, 1012) != "0"; ++i)
            Sleep(10);
        shown = CountersOf(dialog);
        DialogWatcher::Press(box, IDOK);
    });
    JobArgs a = Args(3);
    a.sysImage2.clear();
    a.modal = 1;
    EXPECT_EQ(0, Write(a));
    // The thread fills `shown` and `boxOwner` by reference; they may be read only after it has
    // ended.
    user.join();
    EXPECT_EQ((DialogCounters{"Verifying file...", "Verifying ...", "12388", "12388", "0"}), shown);
    const std::vector<BoxCall> calls = boxes->calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Verify success...", calls[0].text);
    EXPECT_NE(nullptr, calls[0].owner);
    EXPECT_EQ(boxOwner, calls[0].owner) << "owned by the job dialog";
}

// A modal upload whose file cannot be created: the reason in a box, the dialog closes, 1.
TEST_F(ReadBackTest, ModalUploadThatCannotCreateItsFileReturnsOne)
{
    WriteImagesFirst();
    JobArgs a = Args(2);
    // The folder does not exist, and the job is expected to fail rather than create it.
    a.ubpFile = Path("no-such-folder\\out1.bin");
    a.sysImage2.clear();
    a.modal = 1;
    EXPECT_EQ(1, Write(a));
    const std::vector<BoxCall> calls = boxes->calls();
    // One box with the reason is all the user sees; the closing text of the mode is not shown in a
    // second one.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Upload to be failed.", calls[0].text);
    EXPECT_EQ("Error", calls[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), calls[0].type);
}

// A block that the device takes or gives short, or whose request fails, in a full block
// or in the last one of an image: the step's text, if any, and the mode's failure.
TEST_F(ReadBackTest, ImageBlockFailuresByPlace)
{
    // The cases below hold references to these strings, so they must live as long as the table.
    const std::string writing1 = "Wait USB device to download sys1.img ...";
    const std::string writing2 = "Wait USB device to download sys2.img ...";
    const std::string uploading = "Wait USB device to upload ...";
    const auto shortWrite = [](VirtualDevice& d) { d.AnswerShort(0x72, 1000); };
    const auto shortRead = [](VirtualDevice& d) { d.AnswerShort(0x71, 1000); };
    // select (addr, area), check, then the block's addr and its first read
    const auto failFirstRead = [](VirtualDevice& d) { d.FailNthCommand(5); };
    const std::vector<std::string> writeFail = {"USB device download fail.|-1", "Write fail.|-1"};
    const std::vector<std::string> uploadFail = {"Upload to be failed.|-1", "Upload fail.|-1"};
    struct Case {
        const char* what;
        int mode;
        const char* image;  // sys1.img: 12388 bytes, a full block first; sys2.img: 3000, one last block
        const std::string& waiting;
        std::function<void(VirtualDevice&)> fault;
        std::vector<std::string> finals;
    };
    // The place matters for a failed read: in a full block the job ends with the mode's failure
    // alone, in the last block the reason comes first. A short read has its reason in a full block
    // too, and short writes end alike in both places.
    const Case cases[] = {
        {"short write in a full block", 1, "sys1.img", writing1, shortWrite, writeFail},
        {"short write in the last block", 1, "sys2.img", writing2, shortWrite, writeFail},
        {"failed read in a full block", 2, "sys1.img", uploading, failFirstRead, {"Upload fail.|-1"}},
        {"failed read in the last block", 2, "sys2.img", uploading, failFirstRead, uploadFail},
        {"short read in a full block", 2, "sys1.img", uploading, shortRead, uploadFail},
    };
    image1 = MakeFile("sys1.img", 12388, 41);
    image2 = MakeFile("sys2.img", 3000, 42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault of the case before must be gone first, or the preparing write job would run
        // into it.
        device.ClearFaults();
        NextLoadingJob();
        if (c.mode == 2)
            WriteImagesFirst();  // and the device open for the upload
        JobArgs a;
        a.mode = c.mode;
        a.sysImage1 = Path(c.image);
        a.sysImage1Sectors = 25;
        if (c.mode == 2)
            a.ubpFile = Path("out1.bin");
        const std::string waiting = c.waiting;
        const std::function<void(VirtualDevice&)> fault = c.fault;
        // The fault is set when the image step announces itself, so the loader and writer steps
        // before it run undisturbed and the command count starts at this step. The callbacks hold
        // copies of the text and the fault.
        posts->OnFirst([waiting](const PostCall& call) { return call.text == waiting; },
                       [this, fault](const PostCall&) { fault(device); });
        Write(a);
        Finish();
        EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
    }
    device.ClearFaults();
}

// How a job that succeeds ends, by mode and use: the modal dialog's caption during the
// image step, the success box with its owner (the dialog, or none without one), the
// result and the host's last message.
TEST_F(ReadBackTest, SuccessEndByModeAndUse)
{
    constexpr size_t kImageSize = 12 * 512;  // differs from the boot loader and writer
    const struct {
        int mode;
        int modal;
        const char* caption;              // modal: the dialog's caption when the image step ends
        const char* box;                  // null: no box
        std::vector<std::string> finals;  // modeless: the host's last messages
    } cases[] = {
        {MODE_WRITE, 1, "Downloading file...", nullptr, {}},
        {MODE_UPLOAD, 1, "Uploading file...", "Upload success ...", {}},
        {MODE_VERIFY, 1, "Verifying file...", "Verify success...", {}},
        {MODE_LOAD_UPLOAD, 1, "Downloading file...", "Upload success ...", {}},
        {MODE_WRITE, 0, nullptr, nullptr, {"Write success.|-2"}},
        {MODE_UPLOAD, 0, nullptr, "Upload success ...", {"Upload success.|-2"}},
        {MODE_VERIFY, 0, nullptr, nullptr, {"Verify success.|-2"}},
        {MODE_LOAD_UPLOAD, 0, nullptr, "Upload success ...", {"Upload success.|-2"}},
    };
    const std::vector<uint8_t> image = MakeFile("image1.bin", kImageSize, 95);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.modal ? ", modal" : ", modeless"));
        NextLoadingJob();
        JobArgs args;
        args.sysImage1 = Path("image1.bin");
        args.sysImage1Sectors = static_cast<int>(kImageSize / 512);
        // These modes need the image on the device and the device open, so a write job with the
        // default mode goes first and its posts are dropped.
        if (c.mode == MODE_UPLOAD || c.mode == MODE_VERIFY) {
            Write(args);
            Finish();
            EXPECT_EQ(std::vector<std::string>{"Write success.|-2"}, FinalsOf(Statuses()));
            ResetPosts();
        }
        // A file left by an earlier case would make the content check pass without any upload.
        DeleteFileA(Path("upload1.bin").c_str());
        if (c.mode == MODE_UPLOAD)
            args.ubpFile = Path("upload1.bin");
        // The image is put into the area directly, because this mode loads but does not write
        // images. sysImage1 then names the file to be created, so it must not stay on the source.
        if (c.mode == MODE_LOAD_UPLOAD) {
            device.WriteArea(1, 0, image);
            args.sysImage1 = Path("upload1.bin");
        }
        args.mode = c.mode;
        args.modal = c.modal;
        // The old log is destroyed before the new one is built; a plain assignment would have both
        // on the module for a moment. The new log holds the boxes of this job alone.
        boxes.reset();
        boxes = std::make_unique<MessageBoxLog>(dll->module());

        std::string caption;
        HWND dialog = nullptr;
        const HWND hostWindow = host.hwnd();
        // Picks the dialog's own progress message in which both counters equal the image size,
        // which is the end of the image step. The size is unlike those of the boot loader and
        // writer, so their steps do not match.
        posts->OnFirst(
            [hostWindow](const PostCall& call) {
                return call.hwnd != hostWindow && call.message == WM_DOWNLOAD_STATUS &&
                       call.lParam == static_cast<LPARAM>(kImageSize) && call.wParam == kImageSize;
            },
            [&caption, &dialog](const PostCall& call) {
                dialog = call.hwnd;
                caption = DialogWatcher::WindowText(call.hwnd);
            });
        if (c.modal) {
            const size_t hostMessages = posts->statuses().size();
            EXPECT_EQ(0, Write(args));
            EXPECT_EQ(c.caption, caption);
            EXPECT_EQ(hostMessages, posts->statuses().size()) << "nothing reaches the host";
        } else {
            Write(args);
            Finish();
            EXPECT_EQ(c.finals, FinalsOf(Statuses())) << Join(Statuses());
        }
        const std::vector<BoxCall> calls = boxes->calls();
        if (!c.box) {
            // The message is built only if the check fails, and then there is at least one box, so
            // front() is valid.
            EXPECT_TRUE(calls.empty()) << calls.size() << " boxes, the first: " << calls.front().text;
            continue;
        }
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.box, calls[0].text);
        EXPECT_EQ("Success", calls[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK), calls[0].type);
        EXPECT_EQ(c.modal ? dialog : nullptr, calls[0].owner);
        if (c.modal) {
            EXPECT_NE(nullptr, dialog);
        }
        // The write cases have no box and have left the loop body above, so the two uploading
        // modes are the ones compared here.
        if (c.mode != MODE_VERIFY) {
            EXPECT_EQ(image, ReadFileBytes(Path("upload1.bin")));
        }
    }
}

// Mode 18 with the boot record of a real partitioning tool: the first partition from
// sector 63, 1,000,000 sectors long.
TEST_F(ReadBackTest, LoadAndUploadReadsThePartitionEndOfARealPartitionTable)
{
    const std::vector<uint8_t> mbr = ReadFileBytes(MBR_FIXTURE);
    ASSERT_EQ(512u, mbr.size()) << MBR_FIXTURE;
    const struct {
        const char* what;
        unsigned flags;
        size_t recordAt;  // byte offset of the boot record in the first image
        // 63 + 1000000 = 1000063 for type 0, and 32 more for type 1. Type 2 gives 24, the length
        // of the first image.
        uint32_t secondSector;
    } cases[] = {
        {"type 0 reads block 0", 0, 0, 1000063},
        {"type 1 reads block 1 and adds 32", 1, 4096, 1000095},
        {"type 2 keeps the sector count", 2, 0, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> first = PatternBytes(24 * 512, 51);
        // The rest of the image stays pattern. For type 1 that includes block 0, so a job that
        // looked there would compute another sector.
        std::copy(mbr.begin(), mbr.end(), first.begin() + static_cast<std::ptrdiff_t>(c.recordAt));
        // Far sectors are left unwritten (the area reads 0xFF there): the trace shows
        // where the second read went.
        const bool nearby = c.secondSector < 1000;
        const std::vector<uint8_t> second =
            nearby ? PatternBytes(8 * 512, 52) : std::vector<uint8_t>(8 * 512, 0xFF);
        device.WriteArea(1, 0, first);
        if (nearby)
            device.WriteArea(1, uint64_t{c.secondSector} * 512, second);
        JobArgs a;
        a.flags = c.flags;
        a.mode = MODE_LOAD_UPLOAD;
        a.sysImage1 = Path("first.bin");
        a.sysImage1Sectors = 24;
        a.sysImage2 = Path("second.bin");
        a.sysImage2Sectors = 8;
        NextLoadingJob();
        device.ClearRecords();
        Write(a);
        Finish();
        EXPECT_EQ(std::vector<std::string>{"Upload success.|-2"}, FinalsOf(Statuses())) << Join(Statuses());
        EXPECT_EQ(first, ReadFileBytes(Path("first.bin")));
        EXPECT_EQ(second, ReadFileBytes(Path("second.bin")));
        char addr[32];
        // The trace writes addresses in hexadecimal: 1000063 is F427F and 24 is 18. The first
        // image is read at 0, 8 and 10, so the address of the second occurs exactly once.
        std::snprintf(addr, sizeof(addr), "addr=%X", static_cast<unsigned>(c.secondSector));
        const std::vector<std::string> trace = Trace();
        EXPECT_EQ(1, std::count(trace.begin(), trace.end(), addr)) << Join(trace);
    }
}

}  // namespace
