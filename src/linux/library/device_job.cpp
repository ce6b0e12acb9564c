#include "linux/library/device_job.h"

#include <algorithm>

#include "core/call_refusals.h"
#include "core/device_runner.h"
#include "core/device_texts.h"
#include "linux/library/callback_notifier.h"
#include "linux/library/job_call.h"
#include "linux/library/job_texts.h"
#include "linux/library/library_folder.h"
#include "linux/posix_files.h"
#include "linux/usb_port.h"

namespace linuxside {

namespace {

constexpr char UBP_FOLDER[] = "UsbUbp/";
constexpr char WRITER_FOLDER[] = "ImageWriter/";
constexpr int SELECTED_WHILE_RUNNING = -2;

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

DeviceJob::DeviceJob(const DeviceJobWorld& world)
    : m_world(world), m_following(world.transport, world.slots), m_commands(m_following, world.clock),
      m_listCommands(world.transport, world.clock)
{
}

DeviceJob::~DeviceJob()
{
    m_worker.Stop();  // the job's worker is done with the slots before the pin goes
    m_world.slots.Unpin(m_selectedSlot);
}

void DeviceJob::Store(const DeviceCall& call)
{
    const int operation = core::OperationOf(call.mode);
    m_call = call;
    m_call.sysDiskBase = (call.mode & core::MODE_BASE_GIVEN) ? call.sysDiskBase : 0;
    if (core::LoadsFiles(operation)) {
        m_ubpPath = ResolveBesideLibrary(call.ubpFile, UBP_FOLDER);
        m_writerPath = ResolveBesideLibrary(call.writerFile, WRITER_FOLDER);
        if (operation == core::OPERATION_LOAD_UPLOAD) {
            m_upload1File = Text(call.sysImage1File);
            m_upload2File = Text(call.sysImage2File);
        }
    } else if (operation == core::OPERATION_UPLOAD) {
        m_upload1File = Text(call.ubpFile);
        m_upload2File = Text(call.writerFile);
    }
    m_sysImage1 = Text(call.sysImage1File);
    m_sysImage2 = Text(call.sysImage2File);
    // The call's pointers are the host's: none is kept past the call.
    m_call.ubpFile = m_call.writerFile = m_call.sysImage1File = m_call.sysImage2File = nullptr;
}

core::DeviceJobSetup DeviceJob::Setup() const
{
    core::DeviceJobSetup setup;
    setup.operation = core::OperationOf(m_call.mode);
    setup.ubpPath = m_ubpPath;
    setup.writerPath = m_writerPath;
    setup.sysImage1 = m_sysImage1;
    setup.sysImage2 = m_sysImage2;
    setup.upload1File = m_upload1File;
    setup.upload2File = m_upload2File;
    setup.sysImage1Sectors = m_call.sysImage1Sectors;
    setup.sysImage2Sectors = m_call.sysImage2Sectors;
    setup.sysDiskBase = m_call.sysDiskBase;
    setup.diskOffset = m_call.diskOffset;
    setup.ubpAddress = m_call.ubpAddress;
    setup.erase = (m_call.flags & core::ERASE_FLAG) != 0;
    setup.storageType = static_cast<int>(m_call.flags & core::STORAGE_TYPE_MASK);
    return setup;
}

int DeviceJob::Call(const DeviceCall& call, StatusCallback status, unsigned hostOptions, bool wait,
                    std::atomic<uint32_t>& serials)
{
    if (!AdmitJobCall(m_worker, call.flags, wait, status))
        return 1;
    if (const char* refusal = core::DeviceCallRefusal(call.mode, call.ubpFile != nullptr, call.writerFile != nullptr)) {
        m_worker.EndCall();
        status.Tell(refusal, TOLVA_STATUS_FAILED);
        return 1;
    }
    m_worker.TakeSerial(serials);
    Store(call);
    m_report.Begin(core::JOB_DEVICE, m_worker.Serial());
    const core::DeviceJobSetup setup = Setup();
    const bool started = m_worker.Start([this, status, hostOptions, setup] { Run(status, hostOptions, setup); });
    if (!started) {
        m_report.Fail(core::NO_STEP, nullptr, EAGAIN);
        m_report.End(1, false, NO_WORKER);
        m_world.reports.Publish(m_report);
        status.Tell(NO_WORKER, TOLVA_STATUS_FAILED);
    }
    if (wait && started)
        m_worker.AwaitWorker();
    const int result = wait ? (started && m_report.result() == 0 ? 0 : 1) : (started ? 0 : 1);
    m_worker.EndCall();
    return result;
}

void DeviceJob::Run(StatusCallback status, unsigned hostOptions, core::DeviceJobSetup setup)
{
    std::lock_guard<std::mutex> channel(m_channel);
    m_following.BeginJob();
    if (m_world.sg)
        m_world.sg->TakeOpenFailures();
    CallbackNotifier::Hooks hooks;
    hooks.beforeFailure = [this, status](const char* failure) {
        if (Text(failure) == core::DEVICE_OPEN_FAILED)
            TellOpenFailures(status);
    };
    hooks.beforeLast = [this](const core::JobEnd& end) {
        m_report.End(end.succeeded ? 0 : 1, end.cancelled, end.text);
        m_world.reports.Publish(m_report);
        m_worker.LastStatusTold();
    };
    CallbackNotifier notifier(status, hostOptions, hooks);
    PosixFileReader reader;
    PosixFileWriter writer;
    const core::DeviceJobParts parts{m_commands, m_world.clock, reader, writer, notifier, m_report};
    const core::JobControl control{m_worker.cancel, false, (hostOptions & HOST_OPTION_SHARED_READS) != 0};
    core::DeviceJobRunner runner(parts, control, setup, m_driveIndex);
    runner.Run(core::PlanDeviceJob(setup, PosixFileLengths()));
    KeepOpenFailures();
}

void DeviceJob::KeepOpenFailures()
{
    if (!m_world.sg)
        return;
    std::vector<OpenFailure> failures = m_world.sg->TakeOpenFailures();
    std::lock_guard<std::mutex> hold(m_failuresLock);
    m_openFailures.insert(m_openFailures.end(), failures.begin(), failures.end());
}

void DeviceJob::TellOpenFailures(const StatusCallback& status)
{
    if (!m_world.sg)
        return;
    std::vector<OpenFailure> failures = m_world.sg->TakeOpenFailures();
    {
        std::lock_guard<std::mutex> hold(m_failuresLock);
        m_openFailures = failures;
    }
    // Each node once, however often the search met it.
    std::vector<std::string> told;
    for (const OpenFailure& failure : failures) {
        const std::string line = OpenFailureLine(failure);
        if (std::find(told.begin(), told.end(), line) != told.end())
            continue;
        told.push_back(line);
        status.Tell(line.c_str(), TOLVA_STATUS_NOTICE);
    }
}

std::string DeviceJob::OpenFailures() const
{
    std::lock_guard<std::mutex> hold(m_failuresLock);
    std::vector<std::string> lines;
    for (const OpenFailure& failure : m_openFailures) {
        const std::string line = OpenFailureLine(failure);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

int DeviceJob::SelectPort(const char* port)
{
    const std::string text = Text(port);
    if (!text.empty() && !IsPortPath(text))
        return 1;
    std::unique_lock<std::mutex> channel(m_channel, std::try_to_lock);
    if (!channel.owns_lock() || m_worker.Running())
        return SELECTED_WHILE_RUNNING;
    int slot = core::VendorCommands::ANY_DRIVE;
    if (!text.empty()) {
        std::vector<std::string> present;
        for (const UsbDisk& disk : FindUsbDisks(m_world.roots))
            present.push_back(disk.port);
        const std::optional<int> given = m_world.slots.SlotOf(text, present);
        if (!given)
            return 1;
        slot = *given;
    }
    m_commands.RestrictSearch(slot);
    // The chosen port keeps its slot while it is chosen, away or not: the restricted
    // search must never reach the port that took its slot.
    m_world.slots.Pin(slot);
    m_world.slots.Unpin(m_selectedSlot.exchange(slot));
    return 0;
}

std::vector<int> DeviceJob::SlotsOf(const std::vector<UsbDisk>& disks)
{
    std::vector<std::string> present;
    for (const UsbDisk& disk : disks)
        present.push_back(disk.port);
    std::vector<int> slots;
    for (const UsbDisk& disk : disks)
        slots.push_back(m_world.slots.SlotOf(disk.port, present).value_or(core::VendorCommands::ANY_DRIVE));
    return slots;
}

std::vector<UsbDisk> DeviceJob::Probe(const std::vector<UsbDisk>& candidates, core::VendorCommands& commands,
                                      const std::set<int>& reserved)
{
    const std::vector<int> slots = SlotsOf(candidates);
    uint32_t among = 0;
    for (int slot : slots)
        if (slot >= PortSlots::FIRST_SLOT && !reserved.count(slot))
            among |= 1u << slot;
    if (m_world.sg)
        m_world.sg->TakeOpenFailures();
    const uint32_t found = commands.ProbeDrives(among);
    if (m_world.sg) {
        std::lock_guard<std::mutex> hold(m_failuresLock);
        m_openFailures = m_world.sg->TakeOpenFailures();
    }
    std::vector<UsbDisk> devices;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int slot = slots[i];
        // The running job's device is listed as it is, and sent nothing.
        if (slot >= PortSlots::FIRST_SLOT && (reserved.count(slot) || (found & (1u << slot))))
            devices.push_back(candidates[i]);
    }
    return devices;
}

std::optional<std::vector<UsbDisk>> DeviceJob::ListDevices(const std::vector<std::string>& ports)
{
    std::vector<UsbDisk> candidates;
    for (const UsbDisk& disk : FindUsbDisks(m_world.roots))
        if (ports.empty() || std::find(ports.begin(), ports.end(), disk.port) != ports.end())
            candidates.push_back(disk);
    // Between jobs the job's own channel probes: it sends nothing to the device it holds.
    std::unique_lock<std::mutex> channel(m_channel, std::try_to_lock);
    if (channel.owns_lock() && !m_worker.Running())
        return Probe(candidates, m_commands, {});
    channel = {};
    // While a job runs its device stays its own: a search that may open any port is let
    // alone, and a job that holds or follows a port has that port listed untouched.
    std::set<int> reserved = m_following.ReservedSlots();
    if (m_selectedSlot != core::VendorCommands::ANY_DRIVE)
        reserved.insert(m_selectedSlot);
    if (reserved.empty())
        return std::nullopt;
    return Probe(candidates, m_listCommands, reserved);
}

}  // namespace linuxside
