// The removable-disk job's main paths through the shipped DLL: where each image lands,
// the progress and texts, the size check, and what happens without a file, a disk or
// USBDisk.dll.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "TolvaWriter.h"
#include "disk_job_fixture.h"
#include "harness/dialog_watcher.h"
#include "host_window.h"
#include "message_box_log.h"

using Strings = std::vector<std::string>;
using SectorRuns = std::vector<std::pair<DWORD, DWORD>>;

namespace {

constexpr DWORD MiB = 1048576;

std::string Wait(const std::string& name) { return "Wait USB disk to download " + name + " ..."; }

// The DLL's CloseHandle, recording for each file that the job's worker closes how many
// disk calls the library had received by then.
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
CloseHandleFn g_realCloseHandle = nullptr;
// Set by the test before the patch goes in, because the hook reads it from the worker as soon as
// the job closes a file.
const UsbDiskClient* g_closeDisk = nullptr;
// The thread that runs the test; closes made on it are not the worker's and are left out.
DWORD g_callerThread = 0;
// Guards g_fileClosesAt, which the worker appends to while the test's thread clears or copies it.
std::mutex g_closesLock;
std::vector<size_t> g_fileClosesAt;

BOOL WINAPI RecordingCloseHandle(HANDLE handle)
{
    // The type check leaves out handles that are not files on disk, such as events and threads.
    if (GetCurrentThreadId() != g_callerThread && GetFileType(handle) == FILE_TYPE_DISK) {
        // Counted before the real close, so the number is the count of disk calls that came before
        // the file was closed.
        size_t calls = g_closeDisk->Calls().size();
        std::lock_guard<std::mutex> lock(g_closesLock);
        g_fileClosesAt.push_back(calls);
    }
    return g_realCloseHandle(handle);
}

}  // namespace

// 3 MiB holds the furthest layout written here, MiB + 65536 + 8192 bytes. Tests that need real
// sleeps or no USBDisk.dll use DiskJobTest directly.
class DiskJobPaths : public DiskJobTest {
protected:
    void SetUp() override
    {
        DiskJobTest::SetUp();
        InstallUsbDisk();
        SkipSleeps();
        MakeDisk(3 * MiB);
    }
};

TEST_F(DiskJobPaths, ModelessTwoImagesLandOnTheirSectorsWithProgress)
{
    DiskJobArgs args;
    args.image1 = MakeImage("boot.bin", 4096, 1);
    args.image2Offset = MiB;
    args.image2 = MakeImage("sys.bin", 12288, 2);
    args.image2Length = 12288;
    ModelessOutcome out = RunModeless(args);

    EXPECT_EQ(out.result, 1);  // modeless: the outcome travels as messages
    // The number after the bar is the percentage written so far, rounded down. For sys.bin, 4096
    // of 12288 bytes gives 33 and 8192 gives 66. The waiting text carries 0 as well, so each file
    // shows two zeros.
    EXPECT_EQ(out.status, (Strings{Wait("boot.bin") + "|0", "boot.bin|0", "boot.bin|100", Wait("sys.bin") + "|0",
                                   "sys.bin|0", "sys.bin|33", "sys.bin|66", "sys.bin|100", "Write success.|-2"}));
    // The same nine codes, now as they reached the window, which shows that no post was lost or
    // reordered on the way.
    EXPECT_EQ(out.arrived, (std::vector<LPARAM>{0, 0, 100, 0, 0, 33, 66, 100, STATUS_SUCCEEDED}));
    // Blocks are 4096 bytes, or 8 sectors. MiB / 512 = 2048 is the second image's first sector,
    // and its 12288 bytes take three blocks.
    EXPECT_EQ(Writes(), (SectorRuns{{0, 8}, {2048, 8}, {2056, 8}, {2064, 8}}));
    // The size check opens and closes the disk, then each file has its own open.
    EXPECT_EQ(CallLetters(), "ISF" "IWRF" "IWRWRWRF");
    for (const auto& call : m_disk->Calls()) {
        if (call.entry == USBDISK_INIT) {
            EXPECT_EQ(std::string(call.diskName), m_diskPath);  // handed over unchanged
        }
    }
    EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({{*args.image2, MiB}, {args.image1, 0}})));
}

// Each image file is closed before the disk's Final that ends its writing.
TEST_F(DiskJobPaths, ImageFileClosedBeforeTheDiskIsClosed)
{
    DiskJobArgs args;
    args.image1 = MakeImage("boot.bin", 4096, 1);
    args.image2Offset = MiB;
    args.image2 = MakeImage("sys.bin", 8192, 2);
    g_closeDisk = m_disk.get();
    g_callerThread = GetCurrentThreadId();
    g_fileClosesAt.clear();
    std::vector<size_t> closesAt;
    {
        // The patch lives only in this block, so the DLL has its own CloseHandle back before the
        // results are examined.
        ImportPatch patch(m_dll->module(), "KERNEL32.dll", "CloseHandle",
                          reinterpret_cast<const void*>(&RecordingCloseHandle));
        ASSERT_TRUE(patch.active());
        g_realCloseHandle = patch.original_as<CloseHandleFn>();
        EXPECT_EQ(RunModeless(args).status.back(), "Write success.|-2");
        // Taken even though the final message has arrived, since the worker may still be closing
        // handles at that point.
        std::lock_guard<std::mutex> lock(g_closesLock);
        closesAt = g_fileClosesAt;
    }
    const std::string letters = CallLetters();
    // The positions checked below hold only for this exact sequence, so a different one stops the
    // test here.
    ASSERT_EQ(letters, "ISF" "IWRF" "IWRWRF");
    std::string seen;
    for (size_t at : closesAt)
        seen += " " + std::to_string(at);
    // In ISF IWRF IWRWRF the Finals that end the two files are calls 7 and 13. A file closed just
    // before them is therefore recorded with 6 and 12 calls. Other closes may be in the list too,
    // so each number is searched for rather than the whole list compared.
    for (size_t final : {size_t{6}, size_t{12}}) {
        EXPECT_TRUE(std::find(closesAt.begin(), closesAt.end(), final) != closesAt.end())
            << "no file closed right before the Final at call " << final << "; files closed after call" << seen;
    }
}

TEST_F(DiskJobPaths, ModalTwoImagesWithDialogProgressAndNoHostMessages)
{
    DiskJobArgs args;
    args.image1 = MakeImage("boot.bin", 4096, 1);
    args.image2Offset = MiB;
    args.image2 = MakeImage("sys.bin", 12288, 2);
    args.image2Length = 12288;
    ModalOutcome out = RunModal(args);

    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.boxes.empty());
    // Modal progress is in bytes, not percent. Each file again starts with two zeros, matching the
    // waiting text and the first progress of the modeless run.
    EXPECT_EQ(out.progress, (Strings{"0/4096", "0/4096", "4096/4096", "0/12288", "0/12288", "4096/12288",
                                     "8192/12288", "12288/12288"}));
    EXPECT_EQ(out.hostMessages, 0u);
    EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({{*args.image2, MiB}, {args.image1, 0}})));
}

// Where the second and third images go, and what the size check asks of the disk, by
// which images are given. The disk reports exactly the size asked for, then one sector
// less: the first is accepted, the second refused.
TEST_F(DiskJobPaths, LayoutByImagesGiven)
{
    const struct {
        const char* name;
        bool image2;
        bool image3;
        DWORD offset2;
        SectorRuns writes;           // the first sector of each file's blocks, in order
        // Rounded up to whole sectors. In the last case MiB + 100 + 65536 = 1114212 bytes are
        // needed; 2176 sectors hold 1114112, which is 100 too few, so 2177 are required.
        DWORD requiredSectors;  // image2Offset + image2Length (+ the third's length)
    } cases[] = {
        // No third image: only the first two are written; the size is offset + length.
        {"first and second", true, false, MiB, {{0, 8}, {2048, 8}}, (MiB + 65536) / 512},
        // No second image: the third starts at image2Offset, yet its room is still counted.
        {"first and third", false, true, MiB, {{0, 8}, {2048, 8}, {2056, 8}}, (MiB + 65536 + 8192) / 512},
        {"all three", true, true, MiB, {{0, 8}, {2048, 8}, {2176, 8}, {2184, 8}}, (MiB + 65536 + 8192) / 512},
        // An offset inside a sector starts at that sector.
        {"offset inside a sector", true, false, MiB + 100, {{0, 8}, {2048, 8}}, (MiB + 100 + 65536 + 511) / 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiskJobArgs args;
        args.image1 = MakeImage("one.bin", 4096, 1);
        args.image2Offset = c.offset2;
        // The room kept for the second image, much larger than its 4096 bytes. This shows that the
        // third image is placed by the room and not by the file's length.
        args.image2Length = 65536;
        if (c.image2)
            args.image2 = MakeImage("two.bin", 4096, 2);
        if (c.image3)
            args.image3 = MakeImage("three.bin", 8192, 3);
        DWORD required = c.offset2 + 65536 + (c.image3 ? 8192 : 0);
        for (DWORD sectors : {c.requiredSectors, c.requiredSectors - 1}) {
            // Worked out in 64 bits from the byte count, independently of the table's sector
            // counts. It is true for the first pass of the loop and false for the second.
            bool enough = static_cast<unsigned long long>(sectors) * 512 >= required;
            SCOPED_TRACE(sectors);
            // A fresh image and call log for each pass, so that neither the bytes nor the writes
            // of the pass before can satisfy the checks.
            MakeDisk(3 * MiB);
            m_disk->Reset();
            UsbDiskFaults faults;
            // Only the reported size changes; the image file keeps its 3 MiB, so accepted layouts
            // really can be written.
            faults.overrideSectors = TRUE;
            faults.sectors = sectors;
            m_disk->SetFaults(faults);
            ModelessOutcome out = RunModeless(args);
            if (!enough) {
                // A refusal gives at least its reason and then the closing failure, and nothing
                // may have been written.
                ASSERT_GE(out.status.size(), 2u);
                EXPECT_EQ(out.status.back(), "Write fail.|-1");
                EXPECT_TRUE(Writes().empty());
                continue;
            }
            EXPECT_EQ(out.status.back(), "Write success.|-2");
            EXPECT_EQ(Writes(), c.writes);
            std::vector<Placement> files = {{args.image1, 0}};
            if (c.image2)
                files.push_back({*args.image2, c.offset2});
            // With a second image the third begins after its room, at (MiB + 65536) / 512 = sector
            // 2176. Without one it takes the second's place at sector 2048.
            if (c.image3)
                files.push_back({*args.image3, c.image2 ? c.offset2 + 65536 : c.offset2});
            EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk(files)));
        }
    }
}

TEST_F(DiskJobPaths, OneGigabyteDiskAgainstTheSizeNeeded)
{
    const struct {
        DWORD offset2;
        bool accepted;
    } cases[] = {{1073741824u - 4096, true}, {1073741825u - 4096, false}};
    // The disk reports 2097152 sectors, exactly 1073741824 bytes. Offset plus the 4096 bytes of
    // room equals that in the first case and exceeds it by one byte in the second, so the limit
    // itself is still accepted.
    for (const auto& c : cases) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "offset " << c.offset2 << (modal ? " modal" : " modeless"));
            // 64 KiB is enough, because with no second or third image only the 8192 bytes at the
            // start are written.
            MakeDisk(64 * 1024);
            m_disk->Reset();
            UsbDiskFaults faults;
            faults.overrideSectors = TRUE;
            faults.sectors = 2097152;
            m_disk->SetFaults(faults);
            DiskJobArgs args;
            args.image1 = MakeImage("one.bin", 8192, 1);
            args.image2Offset = c.offset2;
            args.image2Length = 4096;  // no second image: only the room is counted
            const char* refusal = "Flash size (1024MB) not enough.";
            if (modal) {
                ModalOutcome out = RunModal(args);
                EXPECT_EQ(out.result, c.accepted ? 0 : 1);
                if (c.accepted) {
                    EXPECT_TRUE(out.boxes.empty());
                } else {
                    ASSERT_EQ(out.boxes.size(), 1u);
                    EXPECT_EQ(out.boxes[0].text, refusal);
                    EXPECT_EQ(out.boxes[0].caption, "Error");
                    EXPECT_EQ(out.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
                    EXPECT_EQ(out.boxes[0].owner, out.jobDialog);
                }
            } else {
                ModelessOutcome out = RunModeless(args);
                if (c.accepted)
                    EXPECT_EQ(out.status.back(), "Write success.|-2");
                else
                    EXPECT_EQ(out.status, (Strings{std::string(refusal) + "|-1", "Write fail.|-1"}));
            }
            // Written exactly when accepted: the refusal comes before the first write in both
            // modes.
            EXPECT_EQ(Writes().empty(), !c.accepted);
        }
    }
}

TEST_F(DiskJobPaths, MissingFirstImageFailsWithoutABox)
{
    DiskJobArgs args;
    args.image1 = m_dir + "absent.bin";
    ModalOutcome modal = RunModal(args);
    EXPECT_EQ(modal.result, 1);
    // The modal caller learns of the missing file from the result alone; the modeless host gets
    // just the closing failure, without a reason before it.
    EXPECT_TRUE(modal.boxes.empty());

    ModelessOutcome modeless = RunModeless(args);
    EXPECT_EQ(modeless.status, (Strings{"Write fail.|-1"}));
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(SameBytes(DiskBytes(), ExpectedDisk({})));
}

TEST_F(DiskJobPaths, DiskThatNeverOpensAfterTwentyAttempts)
{
    const struct {
        DWORD initFailures;
        bool opens;
    } cases[] = {{0, true}, {3, true}, {19, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initFailures);
        m_disk->Reset();
        UsbDiskFaults faults;
        faults.initFailures = c.initFailures;
        m_disk->SetFaults(faults);
        // The counter runs on through the whole test, so each case compares the difference.
        int sleepsBefore = OneSecondSleeps();
        DiskJobArgs args;
        args.image1 = MakeImage("one.bin", 4096, 1);
        ModelessOutcome out = RunModeless(args);
        // A second between attempts, also after the last one.
        EXPECT_EQ(OneSecondSleeps() - sleepsBefore, static_cast<int>(c.initFailures));
        if (c.opens)
            EXPECT_EQ(out.status.back(), "Write success.|-2");
        else
            EXPECT_EQ(out.status, (Strings{"USB disk open failed.|-1", "Write fail.|-1"}));
    }
}

TEST_F(DiskJobPaths, StorageInformationFailure)
{
    UsbDiskFaults faults;
    faults.failStorInfo = TRUE;
    m_disk->SetFaults(faults);
    DiskJobArgs args;
    args.image1 = MakeImage("one.bin", 4096, 1);
    ModelessOutcome out = RunModeless(args);
    EXPECT_EQ(out.status, (Strings{"Cannot get flash size|-1", "Write fail.|-1"}));
    // Read before the modal run below, so the log holds the modeless run's calls alone. No Init
    // follows, so no file was started.
    EXPECT_EQ(CallLetters(), "ISF");  // the disk is closed again

    ModalOutcome modal = RunModal(args);
    // One box with the reason and no second one for the closing failure, which the modeless host
    // does get.
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_EQ(modal.boxes[0].text, "Cannot get flash size");
    EXPECT_EQ(modal.result, 1);
}

// The user cancels while the job waits for a disk that does not open: with the real
// one-second sleeps, the job ends within about a second, without any message.
TEST_F(DiskJobTest, CancelWhileWaitingForTheDisk)
{
    // SkipSleeps is left out on purpose here: the test measures how long the job's real one-second
    // wait delays the cancel.
    InstallUsbDisk();
    MakeDisk(64 * 1024);
    UsbDiskFaults faults;
    // Far more than the twenty attempts the job makes, so the disk cannot open during this test.
    faults.initFailures = 1000;
    m_disk->SetFaults(faults);
    MessageBoxLog boxes(m_dll->module());
    DialogWatcher watcher;
    std::chrono::steady_clock::time_point pressed;
    // The modal Run blocks this thread, so the cancel has to be pressed from another one.
    std::thread user([&] {
        HWND dialog = watcher.WaitForJobDialog();
        // Attempts fall at about 0, 1 and 2 seconds, so the press lands in the middle of a wait
        // and about half a second of it is left.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        pressed = std::chrono::steady_clock::now();
        if (dialog)
            DialogWatcher::Press(dialog, IDCANCEL);
    });
    DiskJobArgs args;
    args.image1 = MakeImage("one.bin", 4096, 1);
    HostWindow host;
    int result = Run(args, host.hwnd(), 1);
    auto ended = std::chrono::steady_clock::now();
    // The join must come before pressed is read, because the other thread writes it.
    user.join();
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(ended - pressed).count();
    EXPECT_EQ(result, 1);
    // Allows the rest of one sleep plus some slack; a job that ignored the cancel would go on for
    // many more seconds.
    EXPECT_LT(latency, 1500) << "the job went on waiting after the cancel";
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_GE(m_disk->Calls().size(), 1u);
    EXPECT_LE(m_disk->Calls().size(), 3u);  // one Init a second
    EXPECT_TRUE(Writes().empty());
}

// Without USBDisk.dll beside the DLL; each call tries to load it again.
TEST_F(DiskJobTest, MissingUsbDiskShowsTheLoaderBoxThenInitializeFail)
{
    // Both modes run on the same loaded DLL, so the loader box in the second pass shows that the
    // load is tried again.
    for (int modal : {1, 0}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        HostWindow host;
        MessageBoxLog boxes(m_dll->module());
        std::vector<SeenDialog> seen;
        int result;
        {
            DialogWatcher watcher;
            // The loader box appears in both modes and would hold up Run if nobody answered it.
            watcher.AnswerAllBoxes(IDOK);
            DiskJobArgs args;
            args.image1 = MakeImage("one.bin", 4096, 1);
            // Given explicitly because MakeDisk is not called here and m_diskPath is empty.
            args.diskName = "disk";
            result = Run(args, host.hwnd(), modal);
            seen = watcher.seen();
        }
        // Gives a late message from a worker time to arrive, so that the message counts below mean
        // something.
        host.Pump(300);
        EXPECT_EQ(result, 1);
        auto calls = boxes.calls();
        ASSERT_GE(calls.size(), 1u);
        EXPECT_EQ(calls[0].caption, "TolvaWriter");
        EXPECT_EQ(calls[0].owner, nullptr);
        // Error 126 is Windows' code for a module that was not found. Only this middle part is
        // compared, because the system's wording after the code depends on its language.
        EXPECT_NE(calls[0].text.find("USBDisk.dll' failed !\r\nError Code 126: "), std::string::npos) << calls[0].text;
        for (const auto& dialog : seen)
            EXPECT_FALSE(dialog.isJobDialog) << "no job dialog without the library";
        if (modal) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1].text, "USB initialize fail!!!");
            EXPECT_EQ(calls[1].caption, "Error");
            EXPECT_EQ(calls[1].type, static_cast<UINT>(MB_ICONERROR));
            // The second box belongs to the caller's window, unlike the loader box, which has no
            // owner.
            EXPECT_EQ(calls[1].owner, host.hwnd());
            EXPECT_TRUE(host.messages().empty());
        } else {
            // Modeless, only the loader box is shown; the initialize failure goes to the host as
            // its single message, with no closing failure after it.
            EXPECT_EQ(calls.size(), 1u);
            ASSERT_EQ(host.messages().size(), 1u) << Describe(host.messages());  // and no worker after it
            EXPECT_EQ(host.messages()[0].text, "USB initialize fail!!!");
            EXPECT_EQ(host.messages()[0].code, STATUS_FAILED);
        }
    }
}
