/*
 * Gives each test its own folder and its own loaded DLL, runs the job against a disk image file,
 * and turns the outcome into plain values to compare. SetUp comes first, because InstallUsbDisk
 * copies into the DLL's folder and SkipSleeps patches the loaded module. MakeDisk then sets the
 * path that Run passes by default and the start bytes that ExpectedDisk builds on. Writes and
 * CallLetters read the call log through m_disk, so they need InstallUsbDisk.
 */
#include "disk_job_fixture.h"

#include <atomic>
#include <sstream>

#include "harness/dialog_watcher.h"
#include "host_window.h"
#include "harness/temp_dir.h"
#include "post_log.h"

namespace {

using SleepFn = void(WINAPI*)(DWORD);
SleepFn g_realSleep = nullptr;
// Atomic because the job's worker thread counts here while the test's thread reads. The hook is a
// plain function, so its state cannot live in the fixture.
std::atomic<int> g_oneSecondSleeps{0};

void WINAPI CountingSleep(DWORD ms)
{
    // Waits of any other length stay real, so the rest of the job's timing is unchanged.
    if (ms == 1000)
        ++g_oneSecondSleeps;
    else
        g_realSleep(ms);
}

}  // namespace

void DiskJobTest::SetUp()
{
    m_dir = NewTempDir("diskjob");
    m_dll = std::make_unique<DistDll>();
    ASSERT_NE(m_dll->module(), nullptr);
    g_oneSecondSleeps = 0;
}

void DiskJobTest::TearDown()
{
    // The patch goes first, while the module whose import it changed is still held.
    m_sleepPatch.reset();
    m_disk.reset();
    m_dll.reset();
}

void DiskJobTest::InstallUsbDisk()
{
    std::string target = m_dll->folder() + "USBDisk.dll";
    ASSERT_TRUE(CopyFileA(BuiltUsbDiskPath().c_str(), target.c_str(), FALSE))
        << BuiltUsbDiskPath() << ": error " << GetLastError();
    m_disk = std::make_unique<UsbDiskClient>(target);
    ASSERT_TRUE(m_disk->loaded());
    m_disk->Reset();
}

void DiskJobTest::SkipSleeps()
{
    m_sleepPatch = std::make_unique<ImportPatch>(m_dll->module(), "KERNEL32.dll", "Sleep",
                                                 reinterpret_cast<const void*>(&CountingSleep));
    ASSERT_TRUE(m_sleepPatch->active());
    g_realSleep = m_sleepPatch->original_as<SleepFn>();
}

void DiskJobTest::MakeDisk(size_t bytes)
{
    m_diskPath = m_dir + "disk.img";
    m_diskStart = PatternBytes(bytes, 0xD15C);
    ASSERT_TRUE(WriteFileBytes(m_diskPath, m_diskStart));
}

std::string DiskJobTest::MakeImage(const std::string& name, size_t bytes, uint32_t seed)
{
    std::string path = m_dir + name;
    // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(WriteFileBytes(path, PatternBytes(bytes, seed)));
    return path;
}

int DiskJobTest::Run(const DiskJobArgs& args, HWND host, int modal)
{
    auto text = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
    std::string disk = args.diskName.value_or(m_diskPath);
    // Offset and length keep their 32 bits through the cast: 0xFFFFF000 is passed as -4096.
    return m_dll->WriteToRemovableDisk(disk.c_str(), 0, "ubp.bin", "writer.bin", args.image1.c_str(),
                                       static_cast<int>(args.image2Offset), text(args.image2),
                                       static_cast<int>(args.image2Length), text(args.image3), host, 0, 0, modal);
}

ModelessOutcome DiskJobTest::RunModeless(const DiskJobArgs& args)
{
    HostWindow host;
    PostLog posts(m_dll->module(), host.hwnd());
    EXPECT_TRUE(posts.active());
    ModelessOutcome outcome = {};
    outcome.result = Run(args, host.hwnd(), 0);
    // A modeless Run returns while the job goes on, so the posts are read only after the final
    // message.
    EXPECT_TRUE(host.WaitForFinal(30000, 100)) << Describe(host.messages());
    outcome.status = posts.hostStatus();
    outcome.arrived = host.codes();
    return outcome;
}

ModalOutcome DiskJobTest::RunModal(const DiskJobArgs& args)
{
    HostWindow host;
    PostLog posts(m_dll->module(), host.hwnd());
    MessageBoxLog boxes(m_dll->module());
    EXPECT_TRUE(posts.active() && boxes.active());
    ModalOutcome outcome = {};
    {
        // The modal call blocks until its boxes are answered, so the watcher must be running
        // before Run.
        DialogWatcher watcher;
        watcher.AnswerAllBoxes(IDOK);
        outcome.result = Run(args, host.hwnd(), 1);
        for (const auto& seen : watcher.seen())
            if (seen.isJobDialog)
                outcome.jobDialog = seen.hwnd;
    }
    host.Pump(100);
    outcome.boxes = boxes.calls();
    outcome.progress = posts.dialogProgress();
    outcome.hostMessages = host.messages().size();
    return outcome;
}

std::vector<uint8_t> DiskJobTest::DiskBytes() const { return ReadFileBytes(m_diskPath); }

std::vector<uint8_t> DiskJobTest::ExpectedDisk(const std::vector<Placement>& files) const
{
    std::vector<uint8_t> disk = m_diskStart;
    for (const auto& file : files) {
        std::vector<uint8_t> bytes = ReadFileBytes(file.path);
        // Rounds down to the start of the sector: offset 1048676 (MiB + 100) gives 1048576.
        size_t at = file.offset / SECTOR * SECTOR;
        // A file that reaches past the end makes the expected disk grow, and SameBytes then
        // reports the size.
        if (disk.size() < at + bytes.size())
            disk.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), disk.begin() + at);
    }
    return disk;
}

std::vector<std::pair<DWORD, DWORD>> DiskJobTest::Writes() const
{
    std::vector<std::pair<DWORD, DWORD>> writes;
    for (const auto& call : m_disk->Calls())
        if (call.entry == USBDISK_WRITE)
            writes.emplace_back(call.lba, call.count);
    return writes;
}

std::string DiskJobTest::CallLetters() const
{
    static const char letters[] = "?IFRWSX";
    std::string out;
    // The entry's number is the index into letters; numbers outside the range become ? instead of
    // reading past the string.
    for (const auto& call : m_disk->Calls())
        out += call.entry >= USBDISK_INIT && call.entry <= USBDISK_FLUSH ? letters[call.entry] : '?';
    return out;
}

int DiskJobTest::OneSecondSleeps() { return g_oneSecondSleeps; }

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    // Equal sizes are what lets the loop index both vectors with i.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) {
            std::ostringstream out;
            out << "first difference at byte " << i << " (sector " << i / 512 << "): " << int(actual[i])
                << ", expected " << int(expected[i]);
            return ::testing::AssertionFailure() << out.str();
        }
    return ::testing::AssertionSuccess();
}
