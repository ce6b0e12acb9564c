#include "usb_ports.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>

#include "device_ports.h"

std::string PortOfSysfsPath(const std::string& path)
{
    // The interface is the last component of the form PORT:CONFIG.INTERFACE.
    std::string port;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        const size_t colon = part.find(':');
        if (colon != std::string::npos && IsPortPath(part.substr(0, colon)))
            port = part.substr(0, colon);
        start = end + 1;
    }
    return port;
}

std::vector<std::string> UsbScsiPorts()
{
    std::vector<std::string> ports;
    const std::string root = "/sys/class/scsi_generic/";
    DIR* folder = opendir(root.c_str());
    if (!folder)
        return ports;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        char real[PATH_MAX];
        if (!realpath((root + entry->d_name + "/device").c_str(), real))
            continue;
        const std::string port = PortOfSysfsPath(real);
        if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    closedir(folder);
    return ports;
}
