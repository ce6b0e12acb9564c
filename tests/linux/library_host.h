// A host of libtolvawriter in this process: the library's world replaced through its seam
// by Tolva models on USB ports, a clock that never waits and a fixture sysfs tree whose
// plain files stand in for the disks' nodes; the host's callback records every status
// as "text|code", in order.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "linux/library/host_seam.h"
#include "model_ports.h"
#include "sysfs_fixture.h"
#include "tolvawriter.h"

// The arguments of TolvaWrite, a plain mode 1 job by default.
struct WriteArgs {
    unsigned flags = 0;
    std::string ubpFile;     // empty: the host's boot loader; "-": null
    std::string writerFile;  // empty: the host's writer file; "-": null
    std::string sysImage1;   // empty: null
    int sysImage1Sectors = 0;
    std::string sysImage2;   // empty: null
    int sysImage2Sectors = 0;
    int sysDiskBase = 0;
    int mode = MODE_WRITE;
    int diskOffset = 0;
    int ubpAddress = static_cast<int>(0xFFE7A000u);
    int wait = 0;
};

class LibraryHost : public ::testing::Test {
protected:
    static constexpr uint32_t kBootSize = 10000;
    static constexpr uint32_t kWriterSize = 6000;
    static constexpr char kPort[] = "1-1";

    LibraryHost();
    ~LibraryHost() override;

    int Write(const WriteArgs& args);
    // Waits for the job of `kind` to end; false (a failure recorded) after 10 s.
    bool Finish(int kind = TOLVA_JOB_DEVICE);
    std::vector<std::string> Statuses() const;
    void ClearStatuses();
    TOLVA_JOB_REPORT Report() const;
    uint32_t LastSerial(int kind = TOLVA_JOB_DEVICE) const;

    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    Bytes MakeFile(const std::string& name, size_t size, uint32_t seed);
    // A USB disk on `port` in the fixture tree, for the device list.
    void AddListedDisk(const std::string& port, const std::string& block, unsigned minor, const std::string& generic);

    // Called on the job's worker with each status, after it is recorded.
    std::function<void(const std::string& text, int code)> onStatus;

    SysfsFixture tree;
    ModelPorts ports;
    InstantClock clock;
    Bytes boot;
    Bytes writer;

private:
    static void Record(void* host, const char* text, int code);

    std::string m_folder;
    mutable std::mutex m_lock;
    std::vector<std::string> m_statuses;  // guarded by m_lock
};

std::string Join(const std::vector<std::string>& lines);
// The final statuses among "text|code" lines: those with code -1 or -2.
std::vector<std::string> FinalsOf(const std::vector<std::string>& statuses);
