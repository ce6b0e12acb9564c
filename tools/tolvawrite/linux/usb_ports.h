// The USB port paths that have a SCSI device now, read from sysfs alone: nothing is
// opened or sent to any device, so a look at them does not disturb a device that another
// run is writing. The library's probe then goes to the free ones only.
#pragma once
#include <string>
#include <vector>

#include "device_ports.h"

// Where the look reads: the running system's, or a virtual station's.
struct SystemView {
    std::string sysfs = "/sys";
    std::string dev = "/dev";
};

// Each port once, in the order sysfs gives them.
std::vector<std::string> UsbScsiPorts(const SystemView& view);

// The port of a device's sysfs path: the USB device above its interface
// (".../usb1/1-1/1-1:1.0/host0/..." gives "1-1"); empty when it is not on USB.
std::string PortOfSysfsPath(const std::string& path);

// What sysfs tells of the SCSI device on `port`: its nodes, vendor, product and USB
// serial; only the port is set when there is none.
PortDevice DescribePort(const SystemView& view, const std::string& port);

// The port of the device whose node is `node` (a disk or a generic node, by its device
// numbers); empty when the node is no device or not on USB.
std::string PortOfNode(const SystemView& view, const std::string& node);
