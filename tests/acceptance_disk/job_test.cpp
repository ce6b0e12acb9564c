// What the removable-disk job does to the disk and tells the host when something fails:
// each phase's failure in modeless and modal use, the opening attempts, the library
// results that count as success, and when the job closes its files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "framework/lock.h"
#include "TolvaWriter.h"
#include "disk_host.h"
#include "harness/temp_dir.h"
#include "import_patch.h"

namespace {

// One failing job, run both modeless and modal. The second image exists in each case, so nothing
// but the fault, the reported disk size or the absent first image can stop the job. The two
// expected texts are kept apart because a modal box may be worded differently from the status a
// modeless host gets.
struct FailureCase {
    const char* name;
    UsbDiskFaults faults;
    size_t image1Bytes;      // 0: the first image does not exist
    int image2Offset;        // the size check asks for image2Offset + image2Length
    int image2Length;
    std::vector<std::string> modeless;  // the host's messages after the waiting ones
    const char* modalBox;               // the box a modal job shows, or null
};

UsbDiskFaults Faults() { return UsbDiskFaults{}; }
// The count has to exceed the twenty attempts the job makes at opening the disk. With 1000
// failures the attempts run out first, so the job sees a disk that stays closed.
UsbDiskFaults NeverOpens()
{
    UsbDiskFaults f;
    f.initFailures = 1000;
    return f;
}
UsbDiskFaults NoStorInfo()
{
    UsbDiskFaults f;
    f.failStorInfo = TRUE;
    return f;
}
// The sector picks the block that fails. An 8192-byte image at offset 0 covers sectors 0 to 15 in
// two blocks of eight, so sector 0 hits the full block and sector 8 the last one. The read and
// compare faults below are aimed the same way.
UsbDiskFaults FailWrite(DWORD sector)
{
    UsbDiskFaults f;
    f.failWriteSector = sector;
    return f;
}
UsbDiskFaults FailRead(DWORD sector)
{
    UsbDiskFaults f;
    f.failReadSector = sector;
    return f;
}
UsbDiskFaults Corrupt(DWORD sector)
{
    UsbDiskFaults f;
    f.corruptReadSector = sector;
    return f;
}

// The statuses of a job whose first image, one.img, fails in a block once its progress
// has reached `codes`.
std::vector<std::string> FailsAfter(std::initializer_list<int> codes)
{
    std::vector<std::string> out = {"Wait USB disk to download one.img ...|0"};
    for (int code : codes)
        out.push_back("one.img|" + std::to_string(code));
    out.push_back("USB disk write fail.|-1");
    out.push_back("Write fail.|-1");
    return out;
}

// Modeless statuses say "USB disk write fail." for a full block and a last block alike, while the
// modal box says "USB device write fail." for a full block. Both texts are part of what a host
// sees, so they must not be merged.
std::vector<FailureCase> FailureCases()
{
    // The numbers sit right at the limits. 2097152 sectors are 1073741824 bytes, one less than the
    // layout asks for, and 6144 sectors are 3 MiB against 4 MiB. In the partial cases 4196 bytes
    // are one full block plus 100 bytes in sector 8, and 4096 * 100 / 4196 rounds down to 97.
    return {
        {"disk never opens", NeverOpens(), 8192, 0, 0, {"USB disk open failed.|-1", "Write fail.|-1"},
         "USB disk open failed."},
        {"size unreadable", NoStorInfo(), 8192, 0, 0, {"Cannot get flash size|-1", "Write fail.|-1"},
         "Cannot get flash size"},
        {"disk one byte too small", Sectors(2097152), 8192, 1073741824, 1,
         {"Flash size (1024MB) not enough.|-1", "Write fail.|-1"}, "Flash size (1024MB) not enough."},
        {"disk of 3 MiB under 4 MiB", Sectors(6144), 8192, 4194304, 0,
         {"Flash size (3MB) not enough.|-1", "Write fail.|-1"}, "Flash size (3MB) not enough."},
        {"first image missing", Faults(), 0, 0, 0, {"Write fail.|-1"}, nullptr},
        {"full block write fails", FailWrite(0), 8192, 0, 0, FailsAfter({0}), "USB device write fail."},
        {"full block read-back fails", FailRead(3), 8192, 0, 0, FailsAfter({0}), "USB device write fail."},
        {"full block compares unequal", Corrupt(7), 8192, 0, 0, FailsAfter({0}), "USB device write fail."},
        {"last block write fails", FailWrite(8), 8192, 0, 0, FailsAfter({0, 50}), "USB disk write fail."},
        {"last block read-back fails", FailRead(8), 8192, 0, 0, FailsAfter({0, 50}), "USB disk write fail."},
        {"last block compares unequal", Corrupt(15), 8192, 0, 0, FailsAfter({0, 50}), "USB disk write fail."},
        // A last block of one partial sector behind a full one.
        {"partial last block write fails", FailWrite(8), 4196, 0, 0, FailsAfter({0, 97}), "USB disk write fail."},
        {"partial last block read-back fails", FailRead(8), 4196, 0, 0, FailsAfter({0, 97}), "USB disk write fail."},
        {"partial last block compares unequal", Corrupt(8), 4196, 0, 0, FailsAfter({0, 97}), "USB disk write fail."},
    };
}

TEST(DiskJob, EachFailureIsReportedOnceWhereItIsFound)
{
    for (const FailureCase& c : FailureCases()) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (modal ? " (modal)" : " (modeless)"));
            DiskHost host;
            host.MakeDisk(4096);
            // Faults go in before the job starts, since the size check is already the first thing
            // they can affect. A case built with Sectors changes the size the job is told, while
            // the disk behind it stays at 4096 sectors.
            host.disk().SetFaults(c.faults);
            host.watcher().AnswerAllBoxes(IDOK);
            DiskCall call = host.Call(modal);
            // With 0 bytes the path is formed but no file is made, which gives the missing image.
            // The strings have to stay alive until the run ends, because the call holds their
            // c_str pointers.
            std::string one = c.image1Bytes ? host.AddFile("one.img", PatternBytes(c.image1Bytes, 5))
                                            : host.PathOf("one.img");
            std::string two = host.AddFile("two.img", PatternBytes(4096, 6));
            call.image1 = one.c_str();
            call.image2 = two.c_str();
            call.image2Offset = c.image2Offset;
            call.image2Length = c.image2Length;
            if (modal) {
                EXPECT_EQ(1, host.Run(call));
                // Gives a status posted by mistake the time to arrive. Without pumping, the empty
                // list checked next could just mean that the message was still queued.
                host.window().Pump(100);
                EXPECT_TRUE(host.Statuses().empty());
                std::vector<BoxCall> boxes = host.Boxes();
                // This has to be an ASSERT, because boxes[0] is read below and would be out of
                // range if the expected box had not appeared.
                ASSERT_EQ(c.modalBox ? 1u : 0u, boxes.size());
                if (c.modalBox) {
                    EXPECT_EQ(c.modalBox, boxes[0].text);
                    EXPECT_EQ("Error", boxes[0].caption);
                    EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type);
                    HWND dialog = boxes[0].owner;
                    EXPECT_NE(nullptr, dialog);
                    EXPECT_NE(host.window().hwnd(), dialog) << "owned by the job dialog";
                    bool ownerIsJobDialog = false;
                    // The box's owner handle is looked up among the dialogs the watcher recorded,
                    // so any other window of the process fails the check even though it is neither
                    // null nor the host's window.
                    for (const SeenDialog& d : host.watcher().seen())
                        ownerIsJobDialog = ownerIsJobDialog || (d.isJobDialog && d.hwnd == dialog);
                    EXPECT_TRUE(ownerIsJobDialog);
                }
            } else {
                // The modeless call returns 1 in these cases although the job fails; the failure
                // reaches the host through the statuses compared next.
                EXPECT_EQ(1, host.RunModeless(call));
                EXPECT_EQ(c.modeless, host.Statuses());
                EXPECT_TRUE(host.Boxes().empty());
            }
            // The later image is never touched after a failure.
            for (const UsbDiskCall& d : host.DiskCalls()) {
                if (d.entry == USBDISK_WRITE) {
                    EXPECT_LT(d.lba, 16u);
                }
            }
            // A job that failed before its first image wrote nothing.
            if (std::find(c.modeless.begin(), c.modeless.end(), "one.img|0") == c.modeless.end()) {
                EXPECT_TRUE(host.DiskWrites().empty()) << Joined(host.DiskCallLines());
                EXPECT_TRUE(PatternBytes(4096 * 512, kDiskSeed) == host.DiskBytes());
            }
            // Checks that an unreadable size is not asked for again: one init, one info, and the
            // final that pairs with the init.
            if (c.faults.failStorInfo) {
                EXPECT_EQ((std::vector<std::string>{"init", "info", "final"}), host.DiskCallLines())
                    << "the disk is closed again";
            }
        }
    }
}

// Twenty attempts one second apart, the Final after the size check and after each file.
TEST(DiskJob, TheDiskIsTriedTwentyTimesOneSecondApart)
{
    struct Case {
        DWORD failures;
        size_t inits;  // attempts before the size check
        bool opens;
    };
    // Covers both sides of the limit. After 19 failures the twentieth attempt opens the disk and
    // the job succeeds; after 20 there is no attempt left and it fails.
    for (const Case& c : {Case{0, 1, true}, Case{1, 2, true}, Case{19, 20, true}, Case{20, 20, false}}) {
        SCOPED_TRACE(std::to_string(c.failures) + " failed attempts");
        DiskHost host;
        host.MakeDisk(64);
        UsbDiskFaults f;
        f.initFailures = c.failures;
        host.disk().SetFaults(f);
        DiskCall call = host.Call(0);
        std::string one = host.AddFile("one.img", PatternBytes(4096, 1));
        call.image1 = one.c_str();
        host.RunModeless(call);
        std::vector<std::string> lines = host.DiskCallLines();
        // Counts the inits before the first other call. If the disk stays closed, find_if returns
        // the end and the count is the length of the list, 20.
        size_t leadingInits = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l != "init"; }) -
                              lines.begin();
        EXPECT_EQ(c.inits, leadingInits) << Joined(lines);
        std::vector<DWORD> sleeps = host.clock().sleeps();
        // Each failed attempt is followed by a sleep, the twentieth included, so 19 failures give
        // 19 sleeps and 20 give 20. Opening the disk again for the file adds none, because the
        // failures are used up by then.
        EXPECT_EQ(std::vector<DWORD>(c.opens ? c.failures : 20, 1000), sleeps);
        if (c.opens) {
            EXPECT_EQ("Write success.|-2", host.Statuses().back());
            std::vector<std::string> tail(lines.begin() + leadingInits, lines.end());
            // The size check and the file each have their own init and final; the disk is not held
            // open between them.
            EXPECT_EQ((std::vector<std::string>{"info", "final", "init", "write 0+8", "read 0+8", "final"}), tail);
        } else {
            EXPECT_EQ((std::vector<std::string>{"USB disk open failed.|-1", "Write fail.|-1"}), host.Statuses());
            EXPECT_EQ(20u, lines.size()) << "no Final for a disk that never opened before the size check";
        }
    }
}

TEST(DiskJob, TheDiskFailingToOpenForAFileEndsTheJob)
{
    DiskHost host;
    host.MakeDisk(64);
    DiskCall call = host.Call(0);
    std::string one = host.AddFile("one.img", PatternBytes(4096, 1));
    call.image1 = one.c_str();
    // Opens for the size check, then never again.
    host.posts().OnFirst([](const PostCall& p) { return p.message == WM_DOWNLOAD_STATUS; },
                         [&](const PostCall&) { host.disk().SetFaults(NeverOpens()); });
    host.RunModeless(call);
    EXPECT_EQ((std::vector<std::string>{"Wait USB disk to download one.img ...|0", "USB disk open failed.|-1",
                                        "Write fail.|-1"}),
              host.Statuses());
    EXPECT_EQ("final", host.DiskCallLines().back()) << "Final also when the disk never opened";
    // All twenty sleeps come from the second opening, as the first one succeeded at once.
    EXPECT_EQ(std::vector<DWORD>(20, 1000), host.clock().sleeps());
}

// Where the images land for the layouts a host may ask for, and the size each needs.
TEST(DiskJob, OnlyTheTestedBitsOfEachResultCount)
{
    // The member pointer names the result to replace, so one loop can cover all four library
    // calls. The value 0x10000 has an empty low word and counts as success except for ReadLba,
    // where the full value is tested; 0xFFFF0001 has 1 in its low word and fails Init.
    struct Case {
        const char* name;
        int UsbDiskFaults::*field;
        int okValue;
        const char* last;
        const char* beforeLast;  // null: not looked at
    };
    // The cast in the last case is needed: 0xFFFF0001 does not fit an int, and brace
    // initialization rejects such a narrowing conversion.
    const Case cases[] = {
        {"Init 0x10000", &UsbDiskFaults::initOkResult, 0x10000, "Write success.|-2", nullptr},
        {"WriteLba 0x10000", &UsbDiskFaults::writeOkResult, 0x10000, "Write success.|-2", nullptr},
        {"GetStorInfo 0x10000", &UsbDiskFaults::storInfoOkResult, 0x10000, "Write success.|-2", nullptr},
        {"ReadLba 0x10000", &UsbDiskFaults::readOkResult, 0x10000, "Write fail.|-1", "USB disk write fail.|-1"},
        {"Init 0xFFFF0001", &UsbDiskFaults::initOkResult, int(0xFFFF0001), "Write fail.|-1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskHost host;
        host.MakeDisk(64);
        UsbDiskFaults f;
        f.*c.field = c.okValue;
        host.disk().SetFaults(f);
        const std::vector<uint8_t> one = PatternBytes(8192, 1);
        std::string p1 = host.AddFile("one.img", one);
        DiskCall call = host.Call(0);
        call.image1 = p1.c_str();
        host.RunModeless(call);
        const std::vector<std::string> s = host.Statuses();
        // Guards both back() and the index s.size() - 2 used below.
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(c.last, s.back()) << Joined(s);
        if (c.beforeLast) {
            EXPECT_EQ(c.beforeLast, s[s.size() - 2]) << Joined(s);
        }
        // A success status is not enough here, so the disk is compared as well: the image at the
        // start and the seed pattern behind it.
        if (std::string(c.last) == "Write success.|-2") {
            std::vector<uint8_t> expected = PatternBytes(64 * 512, kDiskSeed);
            std::copy(one.begin(), one.end(), expected.begin());
            EXPECT_TRUE(expected == host.DiskBytes());
        }
    }
}

// Image lengths that are not whole sectors: the bytes of the partial last sector land, the
// rest of that sector keeps what the disk held.
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
struct CloseRecord {
    CloseHandleFn real = nullptr;
    const UsbDiskClient* disk = nullptr;
    DWORD callerThread = 0;
    CCriticalSection lock;
    std::vector<size_t> fileClosesAt;  // the disk calls received when the worker closed a file
};
CloseRecord g_closes;

BOOL WINAPI RecordingCloseHandle(HANDLE handle)
{
    if (GetCurrentThreadId() != g_closes.callerThread && GetFileType(handle) == FILE_TYPE_DISK) {
        const size_t calls = g_closes.disk->Calls().size();
        CLock guard(g_closes.lock);
        g_closes.fileClosesAt.push_back(calls);
    }
    return g_closes.real(handle);
}

TEST(DiskJob, EachImageFileIsClosedBeforeTheDiskIsClosed)
{
    DiskHost host;
    host.MakeDisk(4096);
    std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
    std::string p2 = host.AddFile("two.img", PatternBytes(8192, 2));
    DiskCall call = host.Call(0);
    call.image1 = p1.c_str();
    call.image2 = p2.c_str();
    call.image2Offset = 1048576;
    g_closes.disk = &host.disk();
    g_closes.callerThread = GetCurrentThreadId();
    g_closes.fileClosesAt.clear();
    std::vector<size_t> closesAt;
    {
        ImportPatch patch(host.dll().module(), "KERNEL32.dll", "CloseHandle",
                          reinterpret_cast<const void*>(&RecordingCloseHandle));
        ASSERT_TRUE(patch.active());
        g_closes.real = patch.original_as<CloseHandleFn>();
        host.RunModeless(call);
        CLock guard(g_closes.lock);
        closesAt = g_closes.fileClosesAt;
    }
    EXPECT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
    ASSERT_EQ((std::vector<std::string>{"init", "info", "final", "init", "write 0+8", "read 0+8", "final", "init",
                                        "write 2048+8", "read 2048+8", "write 2056+8", "read 2056+8", "final"}),
              host.DiskCallLines());
    std::string seen;
    for (size_t at : closesAt)
        seen += " " + std::to_string(at);
    for (size_t final : {size_t{6}, size_t{12}}) {
        EXPECT_TRUE(std::find(closesAt.begin(), closesAt.end(), final) != closesAt.end())
            << "no file closed right before the Final at call " << final << "; files closed after call" << seen;
    }
}

}  // namespace
