// DeviceJob: the device job of the Linux library (TolvaWrite, TolvaWriteSysDiskOnly),
// its channel to the device and the device list. The channel outlives each job: a job of
// modes 2 and 3 uses the device that an earlier job of modes 1 and 18 left open. The
// steps themselves are the core's runner; this object stores a call's arguments, runs
// the runner on the job's worker and answers the host API's calls about devices.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/device_plan.h"
#include "core/job_report.h"
#include "core/vendor_commands.h"
#include "linux/library/following_transport.h"
#include "linux/library/job_worker.h"
#include "linux/library/report_store.h"
#include "linux/library/status_callback.h"
#include "linux/port_slots.h"
#include "linux/sg_transport.h"
#include "linux/usb_disks.h"

namespace linuxside {

// One call's arguments, as TolvaWrite takes them.
struct DeviceCall {
    unsigned flags = 0;
    const char* ubpFile = nullptr;
    const char* writerFile = nullptr;
    const char* sysImage1File = nullptr;
    int sysImage1Sectors = 0;
    const char* sysImage2File = nullptr;
    int sysImage2Sectors = 0;
    unsigned sysDiskBase = 0;
    int mode = 0;
    unsigned diskOffset = 0;
    unsigned ubpAddress = 0;
};

// What a device job works with; none of it is owned.
struct DeviceJobWorld {
    core::Transport& transport;
    core::Clock& clock;
    SystemRoots roots;
    PortSlots& slots;
    SgTransport* sg;  // the SG_IO transport when it is the one in use: its open failures
    ReportStore& reports;
};

struct DeviceEntry {
    UsbDisk disk;
};

class DeviceJob {
public:
    explicit DeviceJob(const DeviceJobWorld& world);
    ~DeviceJob();
    DeviceJob(const DeviceJob&) = delete;
    DeviceJob& operator=(const DeviceJob&) = delete;

    // The whole call: its refusals, the setup, the worker; the C API's return value.
    int Call(const DeviceCall& call, StatusCallback status, unsigned hostOptions, bool wait,
             std::atomic<uint32_t>& serials);
    uint32_t Cancel() { return m_worker.Stop(); }
    // 0 accepted, 1 malformed, -2 while a device job runs.
    int SelectPort(const char* port);
    // The devices among `ports` (all USB mass-storage disks when empty) that answer the
    // probe now, in port order; nothing (-2 for the caller) while a job runs and its
    // device is not yet known.
    std::optional<std::vector<UsbDisk>> ListDevices(const std::vector<std::string>& ports);
    // The nodes the last search or list could not open, one line each.
    std::string OpenFailures() const;
    JobWorker& worker() { return m_worker; }

private:
    // Stores the call's arguments by the DLL's rules: the names a mode does not set keep
    // the previous job's values.
    void Store(const DeviceCall& call);
    core::DeviceJobSetup Setup() const;
    void Run(StatusCallback status, unsigned hostOptions, core::DeviceJobSetup setup);
    void TellOpenFailures(const StatusCallback& status);
    std::vector<UsbDisk> Probe(const std::vector<UsbDisk>& candidates, core::VendorCommands& commands,
                               const std::set<int>& reserved);
    std::vector<int> SlotsOf(const std::vector<UsbDisk>& disks);
    void KeepOpenFailures();

    DeviceJobWorld m_world;
    FollowingTransport m_following;
    std::mutex m_channel;  // held by the worker for its whole job, and by a list between jobs
    core::VendorCommands m_commands;      // the job's channel
    core::VendorCommands m_listCommands;  // the list's, while a job runs
    core::JobReport m_report;
    int m_driveIndex = -1;  // the slot of the device the last opening found; below 0: none
    std::atomic<int> m_selectedSlot{core::VendorCommands::ANY_DRIVE};  // read by lists during a job
    mutable std::mutex m_failuresLock;
    std::vector<OpenFailure> m_openFailures;  // guarded by m_failuresLock

    // The arguments a mode keeps from the previous job (the DLL's job fields).
    std::string m_ubpPath;
    std::string m_writerPath;
    std::string m_upload1File;
    std::string m_upload2File;
    DeviceCall m_call;
    std::string m_sysImage1;
    std::string m_sysImage2;
    // Last, so that it is destroyed first: a worker still running is stopped and joined
    // while everything it uses is alive.
    JobWorker m_worker;
};

}  // namespace linuxside
