// The Tolva devices present, by USB port path, as the library finds them, and --drive's
// value turned into the port it means: a port as it stands, a disk node (/dev/sdb) or a
// generic node (/dev/sg2) by the device that has it.
#pragma once
#include <string>
#include <vector>

struct SystemView;

struct PortDevice {
    std::string port, disk, generic, vendor, product, serial;
    bool held = false;  // another run drives it: listed from sysfs, never probed
};

// "1-1", "2-1.3": a bus, a dash, then ports separated by dots, each a number.
bool IsPortPath(const std::string& text);

// Port order: by bus, then by each port number in turn ("2-1" before "11-1", "1-1"
// before "1-1.2").
bool PortBefore(const std::string& a, const std::string& b);

// The devices that answer the probe among `among` (comma-separated ports; empty: every
// port), in port order; empty with `error` set when the library cannot look now.
std::vector<PortDevice> ListPortDevices(const std::string& among, std::string& error);

// The port that --drive `value` names, told by sysfs alone (nothing is probed): a port as
// it stands, a node by the USB device it belongs to; empty with `problem` set (one line
// that names the value) when it names none.
std::string PortOfDrive(const SystemView& view, const std::string& value, std::string& problem);

// Why the device on `port` is not among the Tolva devices `present` (the probe's
// answer): nothing there, a node this user may not open, or no Tolva device.
std::string NotPresent(const SystemView& view, const std::string& value, const std::string& port,
                       const std::vector<PortDevice>& present);

// "1-1 (/dev/sdb), 1-2 (/dev/sdc)" for the user; "none" for no device.
std::string PortList(const std::vector<PortDevice>& devices);

// The device on `port` among `devices`; null when it is not there.
const PortDevice* FindPort(const std::vector<PortDevice>& devices, const std::string& port);
