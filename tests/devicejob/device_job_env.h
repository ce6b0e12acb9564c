// What a device-job test stands on: the shipped DLL in a folder of its own with the
// virtual device and the fake clock attached, the boot loader and writer files beside
// it, a host window for modeless jobs, a watcher for the dialogs and a log of the boxes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TolvaWriter.h"
#include "fake_clock.h"
#include "harness/dialog_watcher.h"
#include "harness/dist_dll.h"
#include "host_window.h"
#include "message_box_log.h"
#include "post_log.h"
#include "virtual_device.h"

constexpr DWORD DEFAULT_UBP_ADDRESS = 0xFFE7A000;
constexpr size_t BOOT_SIZE = 5000;
constexpr size_t WRITER_SIZE = 3000;
constexpr uint32_t SECTOR = 512;

// The arguments of one Write call; a missing optional is a null pointer.
struct JobArgs {
    unsigned flags = 1;
    std::optional<std::string> ubp = "boot.bin";
    std::optional<std::string> writer = "writer.bin";
    std::optional<std::string> image1;
    int sectors1 = 0;
    std::optional<std::string> image2;
    int sectors2 = 0;
    int sysDiskBase = 0;
    int mode = 1;
    int diskOffset = 0;
    int ubpAddress = static_cast<int>(DEFAULT_UBP_ADDRESS);
};

class DeviceJobEnv {
public:
    DeviceJobEnv();
    ~DeviceJobEnv();  // lets a job that still runs end before anything is detached
    DeviceJobEnv(const DeviceJobEnv&) = delete;
    DeviceJobEnv& operator=(const DeviceJobEnv&) = delete;

    int Write(const JobArgs& args, int modal);
    int WriteSysDiskOnly(const JobArgs& args, int modal);
    // A modeless Write that must return 1; then every status message it posted (texts as
    // posted), once the host has received the final one.
    std::vector<StatusMessage> RunModeless(const JobArgs& args);

    // A file in the test's own folder, holding `bytes`; returns its path.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes);
    std::string Path(const std::string& name) const { return m_dir + name; }
    const std::string& dir() const { return m_dir; }

    // Calls CancelDownload from a thread of its own and returns once the request is
    // under way (the worker then sees it at its next check).
    void CancelFromOtherThread();
    DWORD CancelResult();  // joins that thread

    DistDll dll;
    VirtualDevice device;
    FakeClock clock;
    HostWindow host;
    PostLog posts{dll.module(), host.hwnd()};
    MessageBoxLog boxes{dll.module()};
    DialogWatcher watcher;
    std::vector<uint8_t> boot;
    std::vector<uint8_t> writer;

private:
    std::string m_dir;
    std::thread m_canceller;
    DWORD m_cancelResult = 0xFFFFFFFF;
};

// The vendor commands that reached the device, one word each: "probe", "release",
// "check", "end", "erase", "erase?", "addr 1F4" (hex), "run", "area 1", "read", "write".
std::vector<std::string> Trace(const std::vector<CommandRecord>& commands);
// The part of `trace` from the first `from` on (to the end when it is missing: empty).
std::vector<std::string> TraceFrom(const std::vector<std::string>& trace, const std::string& from);
std::string Join(const std::vector<std::string>& words);

// The messages' texts and codes as "text|code" strings, in order.
std::vector<std::string> Lines(const std::vector<StatusMessage>& messages);
// The final messages (codes -1 and -2) as "text|code".
std::vector<std::string> Finals(const std::vector<StatusMessage>& messages);
// The progress codes of the messages whose text is `text`, in order.
std::vector<LPARAM> CodesOf(const std::vector<StatusMessage>& messages, const std::string& text);
