// A host of the removable-disk job: the shipped DLL in a folder of its own with the
// project's USBDisk.dll beside it, a disk image file, a window for status messages, a
// clock that does not wait, and records of the DLL's posts and message boxes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "harness/dialog_watcher.h"
#include "harness/dist_dll.h"
#include "host_window.h"
#include "message_box_log.h"
#include "post_log.h"
#include "usbdisk_client.h"

// The thirteen arguments of WriteToRemovableDisk, with the defaults of a plain call.
struct DiskCall {
    std::string diskName;
    bool nullDiskName = false;  // pass null instead of diskName
    unsigned flags = 0;
    const char* ubpFile = "ubp.bin";
    const char* writerFile = "writer.bin";
    const char* image1 = nullptr;
    int image2Offset = 0;
    const char* image2 = nullptr;
    int image2Length = 0;
    const char* image3 = nullptr;
    HWND notify = nullptr;
    int reserved11 = 0;
    int reserved12 = 0;
    int modal = 0;
};

class DiskHost {
public:
    // `withDiskLib`: put USBDisk.dll beside the DLL.
    explicit DiskHost(bool withDiskLib = true);
    ~DiskHost();
    DiskHost(const DiskHost&) = delete;
    DiskHost& operator=(const DiskHost&) = delete;

    // Copies USBDisk.dll beside the DLL (when it was left out) and loads the test's handle on it.
    void AddDiskLib();

    // Creates the disk image with `sectors` sectors of a known pattern.
    void MakeDisk(DWORD sectors);
    std::vector<uint8_t> DiskBytes() const;
    // A file in the host's folder; returns its full path.
    std::string AddFile(const std::string& name, const std::vector<uint8_t>& bytes);
    std::string PathOf(const std::string& name) const { return m_folder + name; }

    // A call with the disk, the host window and the mode filled in.
    DiskCall Call(int modal) const;
    int Run(const DiskCall& call);
    // Runs the call modelessly and pumps until the job has ended (WaitForJobEnd) and its
    // messages have arrived; fails the test if its last message is not a final code.
    int RunModeless(const DiskCall& call);

    std::vector<UsbDiskCall> DiskCalls() const;
    // The disk calls as short lines: "init", "final", "info", "write 2048+8", "read 2048+8".
    std::vector<std::string> DiskCallLines() const;
    // The "write" lines alone.
    std::vector<std::string> DiskWrites() const;
    std::vector<std::string> Statuses() const { return m_posts->hostStatus(); }
    std::vector<BoxCall> Boxes() const { return m_boxes->calls(); }
    // The status messages that reached the host window (texts as read on arrival).
    std::vector<LPARAM> HostCodes() const { return m_window.codes(); }

    DistDll& dll() { return m_dll; }
    HostWindow& window() { return m_window; }
    DialogWatcher& watcher() { return m_watcher; }
    PostLog& posts() { return *m_posts; }
    FakeClock& clock() { return m_clock; }
    UsbDiskClient& disk() { return *m_disk; }
    const std::string& diskPath() const { return m_diskPath; }

private:
    std::string m_folder;
    DistDll m_dll;
    HostWindow m_window;
    DialogWatcher m_watcher;
    FakeClock m_clock;
    std::unique_ptr<UsbDiskClient> m_disk;
    std::unique_ptr<PostLog> m_posts;
    std::unique_ptr<MessageBoxLog> m_boxes;
    std::string m_diskPath;
};

// A disk library that reports `sectors`, whatever its image file holds.
UsbDiskFaults Sectors(DWORD sectors);

// The disk pattern that MakeDisk writes (seed), to tell untouched sectors from written ones.
constexpr uint32_t kDiskSeed = 0xD15C;
std::string Joined(const std::vector<std::string>& lines);
