#include "virtual_station.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "device_ports.h"
#include "host_system.h"
#include "linux/library/host_seam.h"
#include "model_volumes.h"

namespace fs = std::filesystem;

namespace {

// A clock whose waits pass at once: the library's search of an unplugged station gives
// up without twenty real seconds.
class NoWaitClock : public core::Clock {
public:
    uint32_t Ticks() override { return m_ticks; }
    void Wait(uint32_t milliseconds) override { m_ticks += milliseconds; }

private:
    uint32_t m_ticks = 0;
};

void WriteText(const fs::path& path, const std::string& text)
{
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    if (!fs::exists(path, ignored))
        std::ofstream(path) << text << "\n";
}

// Every process of a run (the parent of --all and its workers) makes the same tree: what
// is there already stays, so that none pulls it from under another.
void Link(const fs::path& link, const fs::path& target)
{
    std::error_code ignored;
    fs::create_directories(link.parent_path(), ignored);
    if (!fs::is_symlink(link, ignored))
        fs::create_directory_symlink(target, link, ignored);
}

struct Entry {
    std::string port = "1-1";
    std::string folder;
    int failCommand = 0, pulledAt = 0;
    bool refuseProbe = false;
    double latencyMicroseconds = 0, bytesPerSecond = 0;
};

}  // namespace

struct VirtualStation::Devices {
    Devices(const std::string& folder, const std::string& root, bool unplugged)
        : folder(folder), root(root), unplugged(unplugged)
    {
    }
    std::string Read();
    void Place(const Entry& entry, int index);

    const std::string& folder;
    const std::string& root;
    bool unplugged;
    ModelVolumes volumes;
    NoWaitClock clock;  // unplugged only
};

VirtualStation::VirtualStation(const std::string& folder, bool unplugged, const std::string& commandLog)
    : m_folder(FullPath(folder)), m_root(m_folder + "/.station")
{
    std::error_code ignored;
    fs::create_directories(m_folder, ignored);
    fs::create_directories(m_root + "/sys/block", ignored);
    fs::create_directories(m_root + "/dev", ignored);
    m_devices = std::make_unique<Devices>(m_folder, m_root, unplugged);
    if (!commandLog.empty() && !m_devices->volumes.LogTo(commandLog))
        m_error = "--command-log: cannot write " + commandLog;
    if (m_error.empty())
        m_error = m_devices->Read();
    linuxside::HostWorld world = linuxside::RealWorld();
    world.transport = &m_devices->volumes;
    world.roots.sysfs = m_root + "/sys";
    world.roots.dev = m_root + "/dev";
    if (unplugged)
        world.clock = &m_devices->clock;
    if (m_error.empty() && !linuxside::UseHostWorld(world))
        m_error = "--virtual: the library would not take the virtual devices";
}

// The library lets go of the station before it goes.
VirtualStation::~VirtualStation() { linuxside::UseHostWorld(linuxside::RealWorld()); }

namespace {

std::string LineProblem(int number, const std::string& what)
{
    return "--virtual: devices.txt line " + std::to_string(number) + ": " + what;
}

}  // namespace

std::string VirtualStation::Devices::Read()
{
    std::vector<Entry> entries;
    std::ifstream list(folder + "/devices.txt");
    if (!list && !unplugged)
        entries.push_back({"1-1", folder});
    int number = 0;
    for (std::string line; std::getline(list, line);) {
        ++number;
        std::istringstream words(line);
        Entry e;
        if (!(words >> e.port) || e.port[0] == '#')
            continue;
        if (!IsPortPath(e.port))
            return LineProblem(number, "not a USB port path: " + e.port);
        e.folder = folder + "/" + e.port;
        for (std::string option; words >> option;) {
            const bool known = option == "refuse-probe" ? (e.refuseProbe = true)
                               : option == "fail-command" ? static_cast<bool>(words >> e.failCommand)
                               : option == "pulled-at"    ? static_cast<bool>(words >> e.pulledAt)
                               : option == "latency" ? static_cast<bool>(words >> e.latencyMicroseconds >> e.bytesPerSecond)
                                                     : false;
            if (!known)
                return LineProblem(number, "cannot read " + option);
        }
        if (!unplugged)
            entries.push_back(e);
    }
    if (list.is_open() && entries.empty() && !unplugged)
        return "--virtual: devices.txt in " + folder + " lists no device";
    for (size_t i = 0; i < entries.size(); ++i)
        Place(entries[i], static_cast<int>(i));
    return "";
}

// The device's model at its port's slot, and its disk in the station's sysfs as the
// kernel shows a USB mass-storage disk: the USB device, its interface of class 08, the
// SCSI device with its disk and generic nodes.
void VirtualStation::Devices::Place(const Entry& e, int index)
{
    std::error_code ignored;
    fs::create_directories(e.folder, ignored);
    TolvaModel& model = volumes.Add(e.port, linuxside::SlotOfPort(e.port), e.folder);
    model.RefuseProbe(e.refuseProbe);
    if (e.failCommand)
        model.FailNthCommand(e.failCommand);
    if (e.pulledAt)
        model.PullAtNthCommand(e.pulledAt);
    if (e.latencyMicroseconds || e.bytesPerSecond)
        model.SetLatency(e.latencyMicroseconds, e.bytesPerSecond);
    const std::string n = std::to_string(index);
    const std::string block = "sd" + std::string(1, static_cast<char>('b' + index));
    const std::string generic = "sg" + n;
    const fs::path sys = root + "/sys";
    const fs::path usb = sys / "devices/platform/virtual" / ("usb" + e.port.substr(0, e.port.find('-'))) / e.port;
    const fs::path scsi = usb / (e.port + ":1.0") / ("host" + n) / ("target" + n + ":0:0") / (n + ":0:0:0");
    WriteText(usb / "serial", "VIRTUAL" + n);
    WriteText(usb / (e.port + ":1.0") / "bInterfaceClass", "08");
    WriteText(scsi / "vendor", "Tolva");
    WriteText(scsi / "model", "Virtual Device");
    fs::create_directories(scsi / "block" / block, ignored);
    Link(scsi / "block" / block / "device", "../..");
    Link(scsi / "scsi_generic" / generic / "device", "../..");
    Link(sys / "block" / block, fs::relative(scsi / "block" / block, sys / "block"));
    Link(sys / "class/scsi_generic" / generic, fs::relative(scsi / "scsi_generic" / generic, sys / "class/scsi_generic"));
    WriteText(root + "/dev/" + block, "");
    WriteText(root + "/dev/" + generic, "");
}
