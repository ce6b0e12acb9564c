// What the removable-disk job does to the disk and tells the host: the failures of each
// phase in modeless and modal use, the opening attempts, the size check, where each image
// lands, and the library results that count as success.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <mutex>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "harness/temp_dir.h"
#include "import_patch.h"

namespace {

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
UsbDiskFaults Sectors(DWORD sectors)
{
    UsbDiskFaults f;
    f.overrideSectors = TRUE;
    f.sectors = sectors;
    return f;
}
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

std::vector<FailureCase> FailureCases()
{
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
            host.disk().SetFaults(c.faults);
            host.watcher().AnswerAllBoxes(IDOK);
            DiskCall call = host.Call(modal);
            std::string one = c.image1Bytes ? host.AddFile("one.img", PatternBytes(c.image1Bytes, 5))
                                            : host.PathOf("one.img");
            std::string two = host.AddFile("two.img", PatternBytes(4096, 6));
            call.image1 = one.c_str();
            call.image2 = two.c_str();
            call.image2Offset = c.image2Offset;
            call.image2Length = c.image2Length;
            if (modal) {
                EXPECT_EQ(1, host.Run(call));
                host.window().Pump(100);
                EXPECT_TRUE(host.Statuses().empty());
                std::vector<BoxCall> boxes = host.Boxes();
                ASSERT_EQ(c.modalBox ? 1u : 0u, boxes.size());
                if (c.modalBox) {
                    EXPECT_EQ(c.modalBox, boxes[0].text);
                    EXPECT_EQ("Error", boxes[0].caption);
                    EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type);
                    HWND dialog = boxes[0].owner;
                    EXPECT_NE(nullptr, dialog);
                    EXPECT_NE(host.window().hwnd(), dialog) << "owned by the job dialog";
                    bool ownerIsJobDialog = false;
                    for (const SeenDialog& d : host.watcher().seen())
                        ownerIsJobDialog = ownerIsJobDialog || (d.isJobDialog && d.hwnd == dialog);
                    EXPECT_TRUE(ownerIsJobDialog);
                }
            } else {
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
        size_t leadingInits = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l != "init"; }) -
                              lines.begin();
        EXPECT_EQ(c.inits, leadingInits) << Joined(lines);
        std::vector<DWORD> sleeps = host.clock().sleeps();
        EXPECT_EQ(std::vector<DWORD>(c.opens ? c.failures : 20, 1000), sleeps);
        if (c.opens) {
            EXPECT_EQ("Write success.|-2", host.Statuses().back());
            std::vector<std::string> tail(lines.begin() + leadingInits, lines.end());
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
    EXPECT_EQ(std::vector<DWORD>(20, 1000), host.clock().sleeps());
}

// Where the images land for the layouts a host may ask for, and the size each needs.
TEST(DiskJob, ImagesLandWhereTheLayoutPutsThem)
{
    struct Case {
        const char* name;
        bool second, third;
        int image2Offset, image2Length;
        size_t thirdAt;  // byte where the third image starts
        DWORD minSectors;  // the smallest disk the size check accepts
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        {"all three", true, true, 65536, 16384, 65536 + 16384, (65536 + 16384 + 8192) / 512,
         {"write 0+8", "write 8+8", "write 128+8", "write 160+8", "write 168+8"}},
        {"no second: third at the second's offset", false, true, 65536, 16384, 65536, (65536 + 16384 + 8192) / 512,
         {"write 0+8", "write 8+8", "write 128+8", "write 136+8"}},
        {"no third", true, false, 65536, 16384, 0, (65536 + 16384) / 512, {"write 0+8", "write 8+8", "write 128+8"}},
        {"second at an odd offset starts in the sector holding it", true, true, 65536 + 700, 16384,
         65536 + 700 + 16384, (65536 + 700 + 16384 + 8192 + 511) / 512,
         {"write 0+8", "write 8+8", "write 129+8", "write 161+8", "write 169+8"}},
    };
    for (const Case& c : cases) {
        for (DWORD extra : {0u, 1u}) {
            // With one sector less than needed the size check refuses before writing.
            DWORD sectors = c.minSectors - 1 + extra;
            SCOPED_TRACE(std::string(c.name) + ", disk of " + std::to_string(sectors) + " sectors");
            DiskHost host;
            host.MakeDisk(sectors);
            std::vector<uint8_t> one = PatternBytes(8192, 1), two = PatternBytes(4096, 2), three = PatternBytes(8192, 3);
            std::string p1 = host.AddFile("one.img", one), p2 = host.AddFile("two.img", two),
                        p3 = host.AddFile("three.img", three);
            DiskCall call = host.Call(0);
            call.image1 = p1.c_str();
            call.image2 = c.second ? p2.c_str() : nullptr;
            call.image3 = c.third ? p3.c_str() : nullptr;
            call.image2Offset = c.image2Offset;
            call.image2Length = c.image2Length;
            host.RunModeless(call);
            std::vector<uint8_t> disk = host.DiskBytes();
            std::vector<uint8_t> before = PatternBytes(size_t(sectors) * 512, kDiskSeed);
            if (!extra) {
                EXPECT_EQ("Write fail.|-1", host.Statuses().back());
                EXPECT_EQ(before, disk) << "nothing written after the size check refused";
                EXPECT_TRUE(host.DiskWrites().empty()) << Joined(host.DiskCallLines());
                continue;
            }
            EXPECT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
            EXPECT_EQ(c.writes, host.DiskWrites()) << Joined(host.DiskCallLines());
            std::vector<uint8_t> expected = before;
            auto put = [&](size_t at, const std::vector<uint8_t>& bytes) {
                std::copy(bytes.begin(), bytes.end(), expected.begin() + (at / 512) * 512);
            };
            put(0, one);
            if (c.second)
                put(size_t(c.image2Offset), two);
            if (c.third)
                put(c.thirdAt, three);
            EXPECT_TRUE(expected == disk);
        }
    }
}

TEST(DiskJob, AnEmptySecondImagePathMeansNone)
{
    DiskHost host;
    host.MakeDisk(256);
    std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
    std::string p3 = host.AddFile("three.img", PatternBytes(4096, 3));
    DiskCall call = host.Call(0);
    call.image1 = p1.c_str();
    call.image2 = "";
    call.image3 = p3.c_str();
    call.image2Offset = 32768;
    call.image2Length = 4096;
    host.RunModeless(call);
    EXPECT_EQ((std::vector<std::string>{"init", "info", "final", "init", "write 0+8", "read 0+8", "final", "init",
                                        "write 64+8", "read 64+8", "final"}),
              host.DiskCallLines());
}

// A missing third image adds nothing to the size needed; the job fails when it reaches it.
TEST(DiskJob, AMissingThirdImageAddsNothingToTheSizeNeeded)
{
    DiskHost host;
    host.MakeDisk(16);
    std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
    std::string p2 = host.AddFile("two.img", PatternBytes(4096, 2));
    std::string p3 = host.PathOf("absent.img");
    DiskCall call = host.Call(0);
    call.image1 = p1.c_str();
    call.image2 = p2.c_str();
    call.image3 = p3.c_str();
    call.image2Offset = 4096;
    call.image2Length = 4096;
    host.RunModeless(call);
    EXPECT_EQ((std::vector<std::string>{"Wait USB disk to download one.img ...|0", "one.img|0", "one.img|100",
                                        "Wait USB disk to download two.img ...|0", "two.img|0", "two.img|100",
                                        "Write fail.|-1"}),
              host.Statuses());
    EXPECT_EQ((std::vector<std::string>{"write 0+8", "write 8+8"}), host.DiskWrites());
}

// The size check against the room the layout needs, at 1 GiB and at 4 GiB: a disk of
// 4 GiB or more counts as 0xFFFFFFFF bytes.
TEST(DiskJob, DiskSizesAgainstTheRoomNeeded)
{
    struct Case {
        DWORD sectors;
        unsigned required;    // image2Offset + image2Length
        const char* refusal;  // null: accepted
    };
    const Case cases[] = {
        {2097152, 0x40000000u, nullptr},
        {2097152, 0x40000001u, "Flash size (1024MB) not enough."},
        {8388607, 0xFFFFFE00u, nullptr},
        {8388607, 0xFFFFFE01u, "Flash size (4095MB) not enough."},
        {8388608, 0xFFFFFE01u, nullptr},
        {8388608, 0xFFFFFFFFu, nullptr},
        {8388609, 0xFFFFFE01u, nullptr},
        {16777216, 0xFFFFFE01u, nullptr},
        {0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
    };
    for (const Case& c : cases) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.sectors) + " sectors, " + std::to_string(c.required) + " bytes needed" +
                         (modal ? " (modal)" : " (modeless)"));
            DiskHost host;
            host.MakeDisk(16);
            host.disk().SetFaults(Sectors(c.sectors));
            host.watcher().AnswerAllBoxes(IDOK);
            std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
            DiskCall call = host.Call(modal);
            call.image1 = p1.c_str();
            call.image2Offset = int(c.required - 4096);
            call.image2Length = 4096;  // no second image: only the room is counted
            if (modal) {
                EXPECT_EQ(c.refusal ? 1 : 0, host.Run(call));
                const std::vector<BoxCall> boxes = host.Boxes();
                ASSERT_EQ(c.refusal ? 1u : 0u, boxes.size());
                if (c.refusal) {
                    EXPECT_EQ(c.refusal, boxes[0].text);
                    EXPECT_EQ("Error", boxes[0].caption);
                    EXPECT_EQ(UINT(MB_ICONERROR), boxes[0].type);
                    bool ownerIsJobDialog = false;
                    for (const SeenDialog& d : host.watcher().seen())
                        ownerIsJobDialog |= d.isJobDialog && d.hwnd == boxes[0].owner;
                    EXPECT_TRUE(ownerIsJobDialog);
                }
            } else {
                host.RunModeless(call);
                if (c.refusal) {
                    EXPECT_EQ((std::vector<std::string>{std::string(c.refusal) + "|-1", "Write fail.|-1"}),
                              host.Statuses());
                } else {
                    EXPECT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
                }
            }
            EXPECT_EQ(c.refusal != nullptr, host.DiskWrites().empty()) << Joined(host.DiskCallLines());
        }
    }
}

TEST(DiskJob, ALayoutBeyondFourGigabytesIsRefusedBeforeWriting)
{
    struct Case {
        const char* name;
        unsigned offset, length;
        size_t second, third;  // bytes of the second and third image, 0: none
    };
    const Case cases[] = {
        {"the second's room ends at 4 GiB", 0xF0000000u, 0x10000000u, 0, 0},
        {"the second's room ends beyond", 0xFFFFF000u, 0x2000u, 0, 0},
        {"the second's room and image ends beyond", 0xFFFFF000u, 0x2000u, 4096, 0},
        {"the third image ends beyond", 0xFFFFE000u, 0x1000u, 0, 8192},
        {"the third image's length behind a second", 0xFFFF0000u, 0x8000u, 4096, 0x10000},
        {"the third image without a second", 0xFFFF0000u, 0, 0, 0x10001},
        {"the second image longer than its room", 0xFFFFF000u, 0, 8192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int modal : {0, 1}) {
            DiskHost host;
            host.MakeDisk(16);
            host.disk().SetFaults(Sectors(0xFFFFFFFFu));
            host.watcher().AnswerAllBoxes(IDOK);
            std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
            std::string p2 = host.AddFile("two.img", PatternBytes(c.second, 2));
            std::string p3 = host.AddFile("three.img", PatternBytes(c.third, 3));
            DiskCall call = host.Call(modal);
            call.image1 = p1.c_str();
            call.image2 = c.second ? p2.c_str() : nullptr;
            call.image3 = c.third ? p3.c_str() : nullptr;
            call.image2Offset = int(c.offset);
            call.image2Length = int(c.length);
            if (modal) {
                EXPECT_EQ(1, host.Run(call));
                ASSERT_EQ(1u, host.Boxes().size());
                EXPECT_EQ("Image layout beyond 4GB not supported.", host.Boxes()[0].text);
                EXPECT_EQ("Error", host.Boxes()[0].caption);
            } else {
                host.RunModeless(call);
                EXPECT_EQ((std::vector<std::string>{"Image layout beyond 4GB not supported.|-1", "Write fail.|-1"}),
                          host.Statuses());
            }
            EXPECT_TRUE(host.DiskWrites().empty()) << "nothing is written\n" << Joined(host.DiskCallLines());
            EXPECT_TRUE(PatternBytes(16 * 512, kDiskSeed) == host.DiskBytes());
        }
    }
}

// A sparse file of `bytes`: its length is all that the job reads before refusing it.
bool MakeSparseFile(const std::string& path, unsigned long long bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes);
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

// A first image of 4 GiB and more: its length's low 32 bits would have the job write a
// few bytes and report success.
TEST(DiskJob, AFirstImageOf4GiBIsRefused)
{
    DiskHost host;
    host.MakeDisk(16);
    host.disk().SetFaults(Sectors(0xFFFFFFFFu));
    const std::string huge = host.PathOf("huge.img");
    ASSERT_TRUE(MakeSparseFile(huge, 0x100000000ull + 4096));
    DiskCall call = host.Call(0);
    call.image1 = huge.c_str();
    host.RunModeless(call);
    DeleteFileA(huge.c_str());
    EXPECT_EQ((std::vector<std::string>{"Image layout beyond 4GB not supported.|-1", "Write fail.|-1"}),
              host.Statuses());
    EXPECT_TRUE(host.DiskWrites().empty()) << Joined(host.DiskCallLines());
}

// The library's results: only the low 16 bits count, except for ReadLba.
TEST(DiskJob, OnlyTheTestedBitsOfEachResultCount)
{
    struct Case {
        const char* name;
        int UsbDiskFaults::*field;
        int okValue;
        const char* last;
        const char* beforeLast;  // null: not looked at
    };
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
        ASSERT_GE(s.size(), 2u);
        EXPECT_EQ(c.last, s.back()) << Joined(s);
        if (c.beforeLast) {
            EXPECT_EQ(c.beforeLast, s[s.size() - 2]) << Joined(s);
        }
        if (std::string(c.last) == "Write success.|-2") {
            std::vector<uint8_t> expected = PatternBytes(64 * 512, kDiskSeed);
            std::copy(one.begin(), one.end(), expected.begin());
            EXPECT_TRUE(expected == host.DiskBytes());
        }
    }
}

// Image lengths that are not whole sectors: the bytes of the partial last sector land, the
// rest of that sector keeps what the disk held.
TEST(DiskJob, APartialLastSectorKeepsTheDisksOtherBytes)
{
    for (size_t size : {size_t(1), size_t(1000), size_t(4095), size_t(4096 + 100), size_t(8192 + 513)}) {
        for (int modal : {0, 1}) {
            SCOPED_TRACE(std::to_string(size) + " bytes" + (modal ? " (modal)" : ""));
            DiskHost host;
            host.MakeDisk(64);
            std::vector<uint8_t> image = PatternBytes(size, 7);
            std::string p1 = host.AddFile("one.img", image);
            std::string p2 = host.AddFile("two.img", image);
            DiskCall call = host.Call(modal);
            call.image1 = p1.c_str();
            call.image2 = p2.c_str();
            call.image2Offset = 16384 + 3;
            call.image2Length = 8192;
            host.watcher().AnswerAllBoxes(IDOK);
            if (modal) {
                EXPECT_EQ(0, host.Run(call));
            } else {
                host.RunModeless(call);
            }
            if (!modal) {
                EXPECT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
            }
            EXPECT_TRUE(host.Boxes().empty());
            std::vector<uint8_t> expected = PatternBytes(64 * 512, kDiskSeed);
            std::copy(image.begin(), image.end(), expected.begin());
            std::copy(image.begin(), image.end(), expected.begin() + 16384);
            EXPECT_TRUE(expected == host.DiskBytes());
        }
    }
}

// A file that ends inside a sector is written up to the sector that holds its end, an
// empty file not at all; the progress counts its bytes.
TEST(DiskJob, FilesEndingInsideASectorAreWrittenToTheSectorHoldingTheirEnd)
{
    struct Case {
        size_t bytes;
        std::vector<std::string> writes;
        std::vector<std::string> progress;  // of the one file, after the waiting text
    };
    const Case cases[] = {
        {0, {}, {"0", "100"}},
        {100, {"write 0+1"}, {"0", "100"}},
        {700, {"write 0+2"}, {"0", "100"}},
        {4096 + 700, {"write 0+8", "write 8+2"}, {"0", "85", "100"}},
        {12288 + 1, {"write 0+8", "write 8+8", "write 16+8", "write 24+1"}, {"0", "33", "66", "99", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        DiskHost host;
        host.MakeDisk(64);
        const std::vector<uint8_t> image = PatternBytes(c.bytes, 7);
        std::string p1 = host.AddFile("odd.img", image);
        DiskCall call = host.Call(0);
        call.image1 = p1.c_str();
        host.RunModeless(call);
        std::vector<std::string> expected = {"Wait USB disk to download odd.img ...|0"};
        for (const std::string& p : c.progress)
            expected.push_back("odd.img|" + p);
        expected.push_back("Write success.|-2");
        EXPECT_EQ(expected, host.Statuses());
        EXPECT_EQ(c.writes, host.DiskWrites()) << Joined(host.DiskCallLines());
        std::vector<uint8_t> disk = PatternBytes(64 * 512, kDiskSeed);
        std::copy(image.begin(), image.end(), disk.begin());
        EXPECT_TRUE(disk == host.DiskBytes());
    }
}

// Each image file is closed before the disk's Final that ends its writing.
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
struct CloseRecord {
    CloseHandleFn real = nullptr;
    const UsbDiskClient* disk = nullptr;
    DWORD callerThread = 0;
    std::mutex lock;
    std::vector<size_t> fileClosesAt;  // the disk calls received when the worker closed a file
};
CloseRecord g_closes;

BOOL WINAPI RecordingCloseHandle(HANDLE handle)
{
    if (GetCurrentThreadId() != g_closes.callerThread && GetFileType(handle) == FILE_TYPE_DISK) {
        const size_t calls = g_closes.disk->Calls().size();
        std::lock_guard<std::mutex> guard(g_closes.lock);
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
        std::lock_guard<std::mutex> guard(g_closes.lock);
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

TEST(DiskJob, SmallFilesReportOnlyTheStartAndTheEnd)
{
    for (size_t size : {size_t(512), size_t(4096)}) {
        SCOPED_TRACE(size);
        DiskHost host;
        host.MakeDisk(64);
        std::string p1 = host.AddFile("one.img", PatternBytes(size, 1));
        DiskCall call = host.Call(0);
        call.image1 = p1.c_str();
        host.RunModeless(call);
        EXPECT_EQ((std::vector<std::string>{"Wait USB disk to download one.img ...|0", "one.img|0", "one.img|100",
                                            "Write success.|-2"}),
                  host.Statuses());
        std::string block = "write 0+" + std::to_string(size / 512);
        EXPECT_EQ((std::vector<std::string>{"init", "info", "final", "init", block, "read 0+" + std::to_string(size / 512),
                                            "final"}),
                  host.DiskCallLines());
    }
}

TEST(DiskJob, ProgressOfALargeFileRoundsDownEachBlock)
{
    DiskHost host;
    host.MakeDisk(64);
    std::string p1 = host.AddFile("one.img", PatternBytes(7 * 4096, 1));
    DiskCall call = host.Call(0);
    call.image1 = p1.c_str();
    host.RunModeless(call);
    std::vector<std::string> expected = {"Wait USB disk to download one.img ...|0", "one.img|0"};
    for (int block = 1; block < 7; ++block)
        expected.push_back("one.img|" + std::to_string(block * 100 / 7));
    expected.push_back("one.img|100");
    expected.push_back("Write success.|-2");
    EXPECT_EQ(expected, host.Statuses());
}

}  // namespace
