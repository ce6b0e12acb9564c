// Every command of every mode's job, in turn, with each fault a device can show: the
// request fails, the device refuses the command, cuts it short, fails it after its whole
// data phase (CHECK CONDITION, block not stored), leaves the bus from that command on,
// or never answers it (the request comes back after its time-out looking whole); and a
// cancel at that command. No run may end as a success unless all its data
// landed: the boot loader in memory, the writer in area 0 and the images in area 1 for
// a write; upload files equal to the area; for any mode, no block the device failed.
#include <cstdio>
#include <map>

#include "command_faults.h"
#include "device_host.h"
#include "import_patch.h"

namespace {

// Last pieces of two commands whose second share is below 1024 bytes: a first command
// cut to 1024 bytes and a full second one add up to more than the piece.
constexpr uint32_t kBootBytes = 2500;
constexpr uint32_t kWriterBytes = 3000;
constexpr uint32_t kImage1Bytes = 6000;
constexpr uint32_t kImage2Bytes = 3000;
constexpr int kImage1Sectors = 12;  // image 2 starts at sector 12
constexpr int kImage2Sectors = 7;
constexpr uint32_t kImage2Offset = kImage1Sectors * 512;
constexpr uint32_t kAreaBytes = 16384;
constexpr uint32_t kUbpAddress = 0xFFE7A000;
constexpr uint8_t kReadBlock = 0x71;
constexpr uint8_t kWriteBlock = 0x72;

enum class Outcome { SuccessWithData, SuccessWithoutData, Failure, Cancel, NotReached };

struct Mode {
    const char* name;
    int mode;
    unsigned flags;
    bool loads;
};

const Mode kModes[] = {
    {"write, erase, 2 images", 1, 0x08, true},
    {"load and upload", 18, 2, true},  // storage type 2: no partition-end rule on the pattern
    {"upload", 2, 0, false},
    {"verify", 3, 0, false},
};

const CommandFault kFaults[] = {CommandFault::Fail,          CommandFault::Refuse,
                                CommandFault::CutShort,      CommandFault::CheckCondition,
                                CommandFault::Gone,          CommandFault::NeverAnswered,
                                CommandFault::Cancel};

int WINAPI QuickOk(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

// A job's last message: a step's failure text comes with -1 too, and the job goes on.
bool IsLastMessage(const std::string& status)
{
    static const char* const kEnds[] = {"Write success.|-2", "Write fail.|-1",   "Write cancel.|-1",
                                        "Upload success.|-2", "Upload fail.|-1",  "Upload cancel.|-1",
                                        "Verify success.|-2", "Verify fail.|-1",  "Verify cancel.|-1"};
    for (const char* end : kEnds)
        if (status == end)
            return true;
    return false;
}

class FaultSweepTest : public DeviceHostTest {
protected:
    FaultSweepTest()
        // A cancel that lands a little later is only another point of the job: it may
        // change the counts, never the outcome that matters.
        : faults(dll->module(), device, [this] { dll->CancelDownload(); }, 5),
          quickBoxes(dll->module(), "USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(&QuickOk))
    {
        EXPECT_TRUE(faults.active());
        faults.UseClock(&clock);
        EXPECT_TRUE(quickBoxes.active()) << "an upload's success box would wait for the watcher";
        device.SetRecording(false);
    }

    JobArgs Args(const Mode& m) const
    {
        JobArgs a;
        a.mode = m.mode;
        a.flags = m.flags;
        a.ubpFile = "sweep-boot.bin";
        a.writerFile = "sweep-writer.bin";
        a.sysImage1 = Path("image1.bin");
        a.sysImage1Sectors = kImage1Sectors;
        a.sysImage2 = Path("image2.bin");
        a.sysImage2Sectors = kImage2Sectors;
        if (m.mode == 2) {
            a.ubpFile = Path("up1.bin");
            a.writerFile = Path("up2.bin");
        }
        return a;
    }

    // What no run changes: the images and the area 1 they are read back from.
    void PrepareMode(const Mode& m)
    {
        writer = PatternBytes(kWriterBytes, 1);
        WriteFileBytes(dll->folder() + "ImageWriter\\sweep-writer.bin", writer);
        area = PatternBytes(kAreaBytes, 2);
        image1.assign(area.begin(), area.begin() + kImage1Bytes);
        image2.assign(area.begin() + kImage2Offset, area.begin() + kImage2Offset + kImage2Bytes);
        if (m.mode == 1) {
            image1 = PatternBytes(kImage1Bytes, 3);
            image2 = PatternBytes(kImage2Bytes, 4);
        }
        device.WriteArea(1, 0, area);
        WriteFileBytes(Path("image1.bin"), image1);  // source, comparison or length reference
        WriteFileBytes(Path("image2.bin"), image2);
        prepared = &m;
    }

    // Nothing an earlier run left may pass for this run's data: the areas are cleared and
    // the upload files removed; the memory cannot be cleared, so the boot loader is new.
    void Prepare(const Mode& m, uint32_t seed)
    {
        if (prepared != &m)
            PrepareMode(m);
        if (m.loads) {
            boot = PatternBytes(kBootBytes, seed);
            WriteFileBytes(dll->folder() + "UsbUbp\\sweep-boot.bin", boot);
            device.WriteArea(0, 0, std::vector<uint8_t>(kWriterBytes, 0));
            device.SetState(DeviceState::Loader);
        }
        if (m.mode == 1)
            device.WriteArea(1, 0, std::vector<uint8_t>(kAreaBytes, 0));
        if (m.mode == 2 || m.mode == 18) {
            const bool intoImages = m.mode == 18;  // mode 18 reads back into the image paths
            DeleteFileA(Path(intoImages ? "image1.bin" : "up1.bin").c_str());
            DeleteFileA(Path(intoImages ? "image2.bin" : "up2.bin").c_str());
        }
    }

    bool DataLanded(const Mode& m) const
    {
        if (m.loads && (device.Memory(kUbpAddress, kBootBytes) != boot || device.Area(0, 0, kWriterBytes) != writer))
            return false;
        switch (m.mode) {
        case 1:
            return device.Area(1, 0, kImage1Bytes) == image1 && device.Area(1, kImage2Offset, kImage2Bytes) == image2;
        case 2:
            return ReadFileBytes(Path("up1.bin")) == image1 && ReadFileBytes(Path("up2.bin")) == image2;
        case 18:
            return ReadFileBytes(Path("image1.bin")) == device.Area(1, 0, kImage1Sectors * 512) &&
                   ReadFileBytes(Path("image2.bin")) == device.Area(1, kImage2Offset, kImage2Sectors * 512);
        default:
            return true;  // the comparison files are the area's bytes
        }
    }

    // One job with `fault` at its `index`th command (0: none); the job's last status.
    Outcome Run(const Mode& m, int index, CommandFault fault, uint32_t seed, std::string* last)
    {
        Prepare(m, seed);
        ResetPosts();
        faults.Arm(index, fault);
        EXPECT_EQ(1, Write(Args(m)));
        EXPECT_TRUE(WaitForLastMessage()) << m.name << ", " << NameOf(fault) << " at " << index;
        dll->CancelDownload();  // waits for the worker (its last message is out)
        faults.JoinCanceller();
        const bool reached = index == 0 || faults.reached();
        const uint8_t command = faults.faultedCommand();
        faults.Disarm();
        const std::vector<std::string> s = Statuses();
        *last = s.empty() ? "(none)" : s.back();
        if (!reached)
            return Outcome::NotReached;
        if (last->size() > 3 && last->compare(last->size() - 3, 3, "|-2") == 0) {
            // A block the device failed cannot have landed, whatever the bytes show. (A
            // command cut to 1024 bytes still moves a last share below that: its bytes tell.)
            const bool blockFailed = index > 0 && fault != CommandFault::Cancel && fault != CommandFault::CutShort &&
                                     (command == kReadBlock || command == kWriteBlock);
            return DataLanded(m) && !blockFailed ? Outcome::SuccessWithData : Outcome::SuccessWithoutData;
        }
        return last->find("cancel.") != std::string::npos ? Outcome::Cancel : Outcome::Failure;
    }

    // Serves the host window's messages meanwhile, without the harness's 10 ms steps.
    bool WaitForLastMessage()
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 20000) {
            const std::vector<std::string> s = Statuses();
            if (!s.empty() && IsLastMessage(s.back()))
                return true;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        return false;
    }

    CommandFaults faults;
    ImportPatch quickBoxes;
    const Mode* prepared = nullptr;
    std::vector<uint8_t> area, image1, image2;
};

TEST_F(FaultSweepTest, NoRunEndsAsSuccessWithoutItsData)
{
    struct Row {
        int runs = 0;
        std::map<Outcome, int> counts;
        std::string firstBad;
    };
    std::printf("%-24s %-18s %5s %8s %8s %7s %10s\n", "mode", "fault", "runs", "success", "failure", "cancel",
                "no data!");
    uint32_t seed = 1000;
    int total = 0;
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.name);
        if (!m.loads) {
            // Modes 2 and 3 use the device a loading job left open.
            std::string last;
            ASSERT_EQ(Outcome::SuccessWithData, Run(kModes[0], 0, CommandFault::Fail, seed++, &last)) << last;
        }
        std::string last;
        ASSERT_EQ(Outcome::SuccessWithData, Run(m, 0, CommandFault::Fail, seed++, &last)) << last;
        const int commands = faults.requests();
        for (CommandFault fault : kFaults) {
            Row row;
            for (int index = 1; index <= commands; ++index) {
                const Outcome outcome = Run(m, index, fault, seed++, &last);
                ++row.runs;
                ++row.counts[outcome];
                if ((outcome == Outcome::SuccessWithoutData || outcome == Outcome::NotReached) &&
                    row.firstBad.empty())
                    row.firstBad = "command " + std::to_string(index) + ": " + last;
            }
            total += row.runs;
            std::printf("%-24s %-18s %5d %8d %8d %7d %10d\n", m.name, NameOf(fault), row.runs,
                        row.counts[Outcome::SuccessWithData], row.counts[Outcome::Failure],
                        row.counts[Outcome::Cancel], row.counts[Outcome::SuccessWithoutData]);
            EXPECT_EQ(0, row.counts[Outcome::SuccessWithoutData]) << NameOf(fault) << ", " << row.firstBad;
            EXPECT_EQ(0, row.counts[Outcome::NotReached]) << NameOf(fault) << ", " << row.firstBad;
            if (fault != CommandFault::Cancel) {
                EXPECT_GT(row.counts[Outcome::Failure], 0) << NameOf(fault) << ": no run failed";
            }
        }
    }
    std::printf("%d runs\n", total);
    std::fflush(stdout);
}

}  // namespace
