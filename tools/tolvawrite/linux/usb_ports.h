// The USB port paths that have a SCSI device now, read from sysfs alone: nothing is
// opened or sent to any device, so a look at them does not disturb a device that another
// run is writing. The library's probe then goes to the free ones only.
#pragma once
#include <string>
#include <vector>

// Each port once, in the order sysfs gives them.
std::vector<std::string> UsbScsiPorts();

// The port of a device's sysfs path: the USB device above its interface
// (".../usb1/1-1/1-1:1.0/host0/..." gives "1-1"); empty when it is not on USB.
std::string PortOfSysfsPath(const std::string& path);
