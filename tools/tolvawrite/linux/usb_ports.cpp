#include "usb_ports.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>

namespace {

std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : "";
}

// The first line of a sysfs file, blanks at its end removed.
std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n'))
        line.pop_back();
    return line;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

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

std::string Generics(const SystemView& view) { return view.sysfs + "/class/scsi_generic/"; }

std::vector<std::string> UsbScsiPorts(const SystemView& view)
{
    std::vector<std::string> ports;
    const std::string generics = Generics(view);
    for (const std::string& sg : Entries(generics)) {
        const std::string port = PortOfSysfsPath(RealPath(generics + sg + "/device"));
        if (!port.empty() && std::find(ports.begin(), ports.end(), port) == ports.end())
            ports.push_back(port);
    }
    return ports;
}

PortDevice DescribePort(const SystemView& view, const std::string& port)
{
    PortDevice d{port, "", "", "", "", ""};
    const std::string generics = Generics(view);
    for (const std::string& sg : Entries(generics)) {
        const std::string device = RealPath(generics + sg + "/device");
        if (PortOfSysfsPath(device) != port)
            continue;
        d.generic = view.dev + "/" + sg;
        const std::vector<std::string> disks = Entries(generics + sg + "/device/block");
        d.disk = disks.empty() ? "" : view.dev + "/" + disks.front();
        d.vendor = FirstLine(device + "/vendor");
        d.product = FirstLine(device + "/model");
        const size_t usb = device.find("/" + port + "/");
        if (usb != std::string::npos)
            d.serial = FirstLine(device.substr(0, usb + port.size() + 1) + "/serial");
        break;
    }
    return d;
}

std::string PortOfNode(const SystemView& view, const std::string& node)
{
    struct stat st;
    if (stat(node.c_str(), &st) != 0 || (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)))
        return "";
    const std::string kind = S_ISBLK(st.st_mode) ? "block" : "char";
    const std::string numbers = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    return PortOfSysfsPath(RealPath(view.sysfs + "/dev/" + kind + "/" + numbers));
}
