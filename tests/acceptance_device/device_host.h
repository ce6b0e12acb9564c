// A host of the device job: the shipped DLL in a folder of its own with a boot loader
// under UsbUbp\ and a writer file under ImageWriter\, the virtual device on drive E:,
// a clock that does not wait, a host window, and logs of every post and message box.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "harness/dialog_watcher.h"
#include "harness/dist_dll.h"
#include "harness/temp_dir.h"
#include "harness/watchdog.h"
#include "host_window.h"
#include "message_box_log.h"
#include "post_log.h"
#include "virtual_device.h"

// The thirteen arguments of Write, with a plain mode 1 job as the default.
struct JobArgs {
    unsigned flags = 0;
    std::string ubpFile = "boot.bin";
    std::string writerFile = "writer.bin";
    bool nullUbp = false;
    bool nullWriter = false;
    std::string sysImage1;  // empty: passed as null
    int sysImage1Sectors = 0;
    std::string sysImage2;  // empty: passed as null
    int sysImage2Sectors = 0;
    int sysDiskBase = 0;
    HWND notify = nullptr;  // null: the fixture's host window
    int mode = 1;
    int diskOffset = 0;
    int ubpAddress = static_cast<int>(0xFFE7A000u);
    int modal = 0;
};

class DeviceHostTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBootSize = 10000;
    static constexpr uint32_t kWriterSize = 6000;
    static constexpr char kDrive = 'E';

    DeviceHostTest();
    ~DeviceHostTest() override;

    int Write(const JobArgs& args);
    int WriteSysDiskOnly(const JobArgs& args);  // args.sysDiskBase is not passed
    // Waits for a modeless job's last message and then for its worker (CancelDownload
    // after the last message changes nothing).
    void Finish();
    // A fresh post log (for the next job of a table).
    void ResetPosts();
    // Before the next loading job of a table: a fresh post log, and the device back in its
    // loader, as after a restart (a running device with an area selected keeps writing there).
    void NextLoadingJob();

    // The status messages to the host as "text|code", with the texts as posted.
    std::vector<std::string> Statuses() const { return posts->hostStatus(); }
    // The device's commands in short: probe, release, check, end, addr=<hex>, run,
    // area=<n>, erase, erasestat, and W<n>/R<n> for a run of n block commands.
    std::vector<std::string> Trace() const;
    std::string Path(const std::string& name) const { return dir + name; }
    // A file in the job folder with `size` bytes of pattern `seed`.
    std::vector<uint8_t> MakeFile(const std::string& name, size_t size, uint32_t seed);
    // A mode 1 job of one image of `bytes` (a multiple of 512) that posts to `notify`.
    JobArgs ImageJob(size_t bytes, HWND notify);

    std::string dir;
    std::vector<uint8_t> boot;
    std::vector<uint8_t> writer;
    std::unique_ptr<DistDll> dll;
    VirtualDevice device;
    FakeClock clock;
    HostWindow host;
    std::unique_ptr<PostLog> posts;
    std::unique_ptr<MessageBoxLog> boxes;
    DialogWatcher watcher;
    Watchdog watchdog{"device job acceptance test", 60000};
};

// The commands of a CommandRecord list in the short form of Trace().
std::vector<std::string> TraceOf(const std::vector<CommandRecord>& records);
std::string Join(const std::vector<std::string>& lines);
// What a job dialog shows: its caption and the file, total, transferred and remaining counters.
struct DialogCounters {
    std::string caption, file, total, transferred, remain;
    bool operator==(const DialogCounters&) const = default;
};
DialogCounters CountersOf(HWND dialog);
std::ostream& operator<<(std::ostream& out, const DialogCounters& c);

// The final messages among "text|code" lines: those with code -1 or -2, in order.
std::vector<std::string> FinalsOf(const std::vector<std::string>& statuses);
