// Where the removable-disk job puts each image and how much room it asks of the disk:
// the layouts a host may give, the size check at 1 GiB and 4 GiB, layouts and files
// beyond 4 GiB, files that end inside a sector, and the progress of a file's blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "TolvaWriter.h"
#include "disk_host.h"
#include "framework/handle.h"
#include "harness/temp_dir.h"

namespace {

TEST(DiskJob, ImagesLandWhereTheLayoutPutsThem)
{
    // The room needed is image2Offset + image2Length plus the third image's size. It counts
    // image2Length even without a second image, although the third then starts at image2Offset.
    struct Case {
        const char* name;
        bool second, third;
        int image2Offset, image2Length;
        size_t thirdAt;  // byte where the third image starts
        DWORD minSectors;  // the smallest disk the size check accepts
        std::vector<std::string> writes;
    };
    // With all three images the need is 65536 + 16384 + 8192 = 90112 bytes, or 176 sectors. With
    // the odd offset it is 90812 bytes, and adding 511 before dividing rounds that up to 178. The
    // start sectors round down instead: 66236 / 512 gives 129 and 82620 / 512 gives 161.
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
        // Runs each layout on a disk one sector short and on one that just fits, so an error of a
        // single sector in the size check shows up in either direction.
        for (DWORD extra : {0u, 1u}) {
            // With one sector less than needed the size check refuses before writing.
            DWORD sectors = c.minSectors - 1 + extra;
            SCOPED_TRACE(std::string(c.name) + ", disk of " + std::to_string(sectors) + " sectors");
            DiskHost host;
            host.MakeDisk(sectors);
            std::vector<uint8_t> one = PatternBytes(8192, 1), two = PatternBytes(4096, 2), three = PatternBytes(8192, 3);
            // All three files are created in each case; an image is left out by passing null for
            // its path, not by removing the file.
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
            // The expectation starts from the disk's old content, so a stray write outside the
            // images fails the comparison too.
            std::vector<uint8_t> expected = before;
            // Rounds the start down to its sector, as the job does: the offset 66236 becomes 129 *
            // 512 = 66048, and the 188 bytes beyond that are dropped.
            auto put = [&](size_t at, const std::vector<uint8_t>& bytes) {
                std::copy(bytes.begin(), bytes.end(), expected.begin() + (at / 512) * 512);
            };
            put(0, one);
            if (c.second)
                put(size_t(c.image2Offset), two);
            // The check is needed because thirdAt is 0 when there is no third image, and putting
            // it there would overwrite the first image in the expectation.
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
    // The third image lands at sector 64, which is 32768 / 512, and not at 72 behind the second's
    // room. There is no init and final pair for the empty path either.
    EXPECT_EQ((std::vector<std::string>{"init", "info", "final", "init", "write 0+8", "read 0+8", "final", "init",
                                        "write 64+8", "read 64+8", "final"}),
              host.DiskCallLines());
}

// A missing third image adds nothing to the size needed; the job fails when it reaches it.
TEST(DiskJob, AMissingThirdImageAddsNothingToTheSizeNeeded)
{
    DiskHost host;
    // 16 sectors are 8192 bytes, exactly image2Offset + image2Length. A single byte counted for
    // the absent file would make the size check refuse the job.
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
    // The missing file gets no waiting text, just the closing failure. The first two images are
    // complete by then and stay on the disk.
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
    // The need is given as one number and split into offset and length below. Unsigned, because
    // most of the cases lie above what an int can hold.
    struct Case {
        DWORD sectors;
        unsigned required;    // image2Offset + image2Length
        const char* refusal;  // null: accepted
    };
    // The cases sit on both sides of each limit. 2097152 sectors are 0x40000000 bytes, and 8388607
    // sectors are 0xFFFFFE00, shown as 4095MB because the division rounds down. From 8388608
    // sectors on the byte count no longer fits 32 bits, so even a need of 0xFFFFFFFF is accepted.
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
            // The real disk stays small while the fault reports the size under test. That is
            // enough, as the one image written takes up sectors 0 to 7.
            host.MakeDisk(16);
            host.disk().SetFaults(Sectors(c.sectors));
            host.watcher().AnswerAllBoxes(IDOK);
            std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
            DiskCall call = host.Call(modal);
            call.image1 = p1.c_str();
            // Above 0x7FFFFFFF the cast gives a negative int. The accepted cases near 4 GiB hold
            // only if the job reads the offset as unsigned.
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
            // Ties the two outcomes together: a refused job writes nothing, and an accepted one
            // writes something.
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
    // Each sum reaches 0x100000000 or more, where 32-bit arithmetic would wrap to a small value
    // and pass the size check. The first case is exactly 4 GiB and wraps to 0. In the last, offset
    // and length fit, but the 8192 bytes of the second image end at 0x100001000.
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
            // Reports the largest sector count there is, so a refusal comes from the layout and
            // not from a disk that is too small.
            host.disk().SetFaults(Sectors(0xFFFFFFFFu));
            host.watcher().AnswerAllBoxes(IDOK);
            std::string p1 = host.AddFile("one.img", PatternBytes(4096, 1));
            std::string p2 = host.AddFile("two.img", PatternBytes(c.second, 2));
            std::string p3 = host.AddFile("three.img", PatternBytes(c.third, 3));
            DiskCall call = host.Call(modal);
            call.image1 = p1.c_str();
            // A size of 0 stands for no image and is passed as null, although an empty file was
            // created above.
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
    const CHandle opened(file);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(bytes);
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// A first image of 4 GiB and more: its length's low 32 bits would have the job write a
// few bytes and report success.
TEST(DiskJob, AFirstImageOf4GiBIsRefused)
{
    DiskHost host;
    host.MakeDisk(16);
    host.disk().SetFaults(Sectors(0xFFFFFFFFu));
    const std::string huge = host.PathOf("huge.img");
    // The low 32 bits of this length are 4096, which taken alone would look like an ordinary
    // one-block image that fits the disk.
    ASSERT_TRUE(MakeSparseFile(huge, 0x100000000ull + 4096));
    DiskCall call = host.Call(0);
    call.image1 = huge.c_str();
    host.RunModeless(call);
    // Removed before the checks, when the job is done with it, so that the huge file does not stay
    // behind when one of them fails.
    DeleteFileA(huge.c_str());
    EXPECT_EQ((std::vector<std::string>{"Image layout beyond 4GB not supported.|-1", "Write fail.|-1"}),
              host.Statuses());
    EXPECT_TRUE(host.DiskWrites().empty()) << Joined(host.DiskCallLines());
}

// The library's results: only the low 16 bits count, except for ReadLba.
TEST(DiskJob, APartialLastSectorKeepsTheDisksOtherBytes)
{
    // The sizes end at different places: one byte into a sector, in the second sector of a block,
    // one byte short of a full block, and in a short block behind one or two full ones.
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
            // The extra 3 bytes are dropped, so the second image starts at 16384, where the
            // expectation below puts it.
            call.image2Offset = 16384 + 3;
            call.image2Length = 8192;
            host.watcher().AnswerAllBoxes(IDOK);
            if (modal) {
                EXPECT_EQ(0, host.Run(call));
            } else {
                host.RunModeless(call);
            }
            // A modal job gives its result as the return value, checked above, so the closing
            // status is looked at for the modeless run alone.
            if (!modal) {
                EXPECT_EQ("Write success.|-2", host.Statuses().back()) << Joined(host.Statuses());
            }
            EXPECT_TRUE(host.Boxes().empty());
            // Seed bytes behind each image's end stay in the expectation. A job that filled the
            // rest of the last sector with zeros would fail here.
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
    // Progress is the bytes written so far over the file's length, rounded down. For 4796 bytes
    // the first block gives 409600 / 4796 = 85. For 12289 bytes three blocks give 99, and the
    // single byte left needs a sector of its own before 100 is reported.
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
TEST(DiskJob, SmallFilesReportOnlyTheStartAndTheEnd)
{
    // Both sizes fit in one block, and 4096 fills it exactly. That block is also the last, so
    // there is no progress value between 0 and 100, and no empty block follows it.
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
        // The read-back covers the same sectors as the write, so a one-sector file is verified
        // with a one-sector read.
        EXPECT_EQ((std::vector<std::string>{"init", "info", "final", "init", block, "read 0+" + std::to_string(size / 512),
                                            "final"}),
                  host.DiskCallLines());
    }
}

TEST(DiskJob, ProgressOfALargeFileRoundsDownEachBlock)
{
    DiskHost host;
    host.MakeDisk(64);
    // Seven blocks make a length that 100 cannot be divided by evenly. The file takes 56 of the
    // disk's 64 sectors.
    std::string p1 = host.AddFile("one.img", PatternBytes(7 * 4096, 1));
    DiskCall call = host.Call(0);
    call.image1 = p1.c_str();
    host.RunModeless(call);
    std::vector<std::string> expected = {"Wait USB disk to download one.img ...|0", "one.img|0"};
    // Stops before the seventh block, whose 100 is added separately. The values are 14, 28, 42,
    // 57, 71 and 85; rounding to the nearest would give 29 and 43 for the second and third.
    for (int block = 1; block < 7; ++block)
        expected.push_back("one.img|" + std::to_string(block * 100 / 7));
    expected.push_back("one.img|100");
    expected.push_back("Write success.|-2");
    EXPECT_EQ(expected, host.Statuses());
}

}  // namespace
