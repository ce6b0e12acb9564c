/*
 * Checks the form of a --drive value on Linux and stores it in the options, without looking for
 * the device.
 */
#include "command_line.h"

#include "device_ports.h"

std::string TakeDriveValue(const std::string& value, RunOptions& options)
{
    // rfind from position 0 can match only at the start, which makes it a prefix test. Whether the
    // node exists and has a port is left to PortOfDrive.
    if (!IsPortPath(value) && value.rfind("/dev/", 0) != 0)
        return "--drive takes a USB port path (1-1, 2-1.3) or a disk node (/dev/sdb, /dev/sg2), not " + value;
    // Set only after the check, so a refused value leaves the options as they were.
    options.device = value;
    return "";
}
