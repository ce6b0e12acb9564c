// The Tolva devices present, by USB port path, as the library finds them, and --drive's
// value turned into the port it means: a port as it stands, a disk node (/dev/sdb) or a
// generic node (/dev/sg2) by the device that has it.
#pragma once
#include <string>
#include <vector>

struct PortDevice {
    std::string port, disk, generic, vendor, product, serial;
};

// "1-1", "2-1.3": a bus, a dash, then ports separated by dots, each a number.
bool IsPortPath(const std::string& text);

// The devices that answer the probe among `among` (comma-separated ports; empty: every
// port), in port order; empty with `error` set when the library cannot look now.
std::vector<PortDevice> ListPortDevices(const std::string& among, std::string& error);

// The port of the device that --drive `value` names, among `present`; empty with
// `problem` set (one line that names the value) when it names none.
std::string PortOfDrive(const std::string& value, const std::vector<PortDevice>& present, std::string& problem);

// "1-1 (/dev/sdb), 1-2 (/dev/sdc)" for the user; "none" for no device.
std::string PortList(const std::vector<PortDevice>& devices);

// The device on `port` among `devices`; null when it is not there.
const PortDevice* FindPort(const std::vector<PortDevice>& devices, const std::string& port);
