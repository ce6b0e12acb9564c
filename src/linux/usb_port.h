// USB port paths, the stable names of devices on Linux: "2-1.3" is port 3 of the hub on
// port 1 of bus 2. The kernel names each USB device's sysfs folder so.
#pragma once
#include <string>
#include <vector>

namespace linuxside {

// Whether `text` is a port path: a bus number, a dash, then one to seven port numbers
// separated by dots, each from 1 to 255, without leading zeros.
bool IsPortPath(const std::string& text);

// Port order: by bus, then port by port, a hub's own port before the ports behind it.
// Both must be port paths.
bool PortBefore(const std::string& a, const std::string& b);

// A comma-separated list of port paths, in its order, duplicates dropped; false (and
// `ports` untouched) when any item is not a port path or the list is empty.
bool ParsePortList(const std::string& text, std::vector<std::string>* ports);

}  // namespace linuxside
