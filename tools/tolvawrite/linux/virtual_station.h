// --virtual DIR on Linux: virtual Tolva devices in place of real ones, through the
// library's seam (host_seam.h): the devices' models as its transport, and a small sysfs
// and /dev of their own (in DIR/.station) where discovery finds them as USB disks by
// their ports. Nothing of the system's own devices is looked at or sent anything.
// Unplugged, no device is present, and the library's clock does not wait: every search
// fails at once.
//
// The station lives in tolvawrite-virtual, the tool linked with the library's static form
// and the model (virtual_station.cpp); tolvawrite itself links libtolvawriter.so alone,
// and its station only says so (virtual_station_absent.cpp).
//
// DIR is one device on port 1-1, keeping its memory, areas and state in DIR itself, or,
// when it holds "devices.txt", a station of several: one line each, a port path followed
// by options (fail-command N, pulled-at N, refuse-probe, latency US BPS, as the Windows
// tool's station takes them), each device's state in DIR/PORT.
#pragma once
#include <memory>
#include <string>


class VirtualStation {
public:
    // `commandLog`: a file for the devices' command log, or empty.
    VirtualStation(const std::string& folder, bool unplugged, const std::string& commandLog);
    ~VirtualStation();
    VirtualStation(const VirtualStation&) = delete;
    VirtualStation& operator=(const VirtualStation&) = delete;

    // Empty when the devices are in place, else the reason.
    const std::string& error() const { return m_error; }
    // Where the tool's own look at the devices reads sysfs and finds the nodes.
    std::string sysfs() const { return m_root + "/sys"; }
    std::string dev() const { return m_root + "/dev"; }
    // Where the devices' locks live: beside their state, so that dry runs in other
    // folders never meet.
    const std::string& lockFolder() const { return m_folder; }

private:
    struct Devices;

    std::string m_folder;
    std::string m_root;  // the station's sysfs and /dev
    std::string m_error;
    std::unique_ptr<Devices> m_devices;  // the models and the clock; none in tolvawrite
};
