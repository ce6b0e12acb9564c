/*
 * Finds Tolva devices through libtolvawriter's probe and settles which USB port a --drive value
 * means. PortOfDrive turns the value into a port without probing, ListPortDevices asks the library
 * who answers, FindPort looks the port up in that answer, and NotPresent puts into words why it is
 * missing there. Nothing is kept between calls. Failures come back as text for the user, through a
 * reference parameter beside an empty result.
 */
#include "device_ports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tolvawriter.h"
#include "usb_ports.h"

namespace {

// More devices than this at once is more than a station holds; the list asks again with
// room for all when there are more.
constexpr int kFirstCapacity = 32;

// Stops at the first zero or at the array's end, so a field that fills its array without a
// terminator is not read past.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

PortDevice FromInfo(const TOLVA_DEVICE_INFO& info)
{
    // The order is that of PortDevice's strings, and `held` keeps its default of false. sizeof
    // gives the bound because the fields are arrays; for a pointer it would give the pointer's
    // size.
    return {Field(info.port, sizeof info.port),       Field(info.disk, sizeof info.disk),
            Field(info.generic, sizeof info.generic), Field(info.vendor, sizeof info.vendor),
            Field(info.product, sizeof info.product), Field(info.serial, sizeof info.serial)};
}

}  // namespace

bool IsPortPath(const std::string& text)
{
    const size_t dash = text.find('-');
    // A path needs a bus before its dash and may be at most 31 characters long.
    if (dash == 0 || dash == std::string::npos || text.size() > 31)
        return false;
    // The first character that is no digit has to be the dash itself, which refuses "a-1" and
    // "1.2-3".
    if (text.find_first_not_of("0123456789") != dash)
        return false;
    // Tells whether the current port number has a digit yet. In "1-1.2" it turns true at 1, false
    // at the dot and true again at 2. A dot without a number before it, or an end without one, is
    // refused: "1-", "1-1." and "1-1..2".
    bool digit = false;
    for (size_t i = dash + 1; i < text.size(); ++i) {
        if (text[i] == '.') {
            if (!digit)
                return false;
            digit = false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

namespace {

// The numbers of a port path: its bus, then its ports.
std::vector<unsigned long> PortNumbers(const std::string& port)
{
    std::vector<unsigned long> numbers;
    for (size_t at = 0; at < port.size();) {
        // Cuts at the dash and at each dot: "2-1.3" gives 2, 1, 3. The last piece has no separator
        // after it and runs to the end of the text, which puts `at` past the size and ends the
        // loop.
        size_t end = port.find_first_of("-.", at);
        if (end == std::string::npos)
            end = port.size();
        // strtoul gives 0 for a piece without digits, so text that is no port path still gets a
        // place in the order instead of an error.
        numbers.push_back(std::strtoul(port.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
    }
    return numbers;
}

}  // namespace

// Vectors compare number by number, and a shorter one that is the start of a longer one comes
// first. As plain text "11-1" would come before "2-1", since '1' is less than '2'.
bool PortBefore(const std::string& a, const std::string& b) { return PortNumbers(a) < PortNumbers(b); }

std::vector<PortDevice> ListPortDevices(const std::string& among, std::string& error)
{
    std::vector<TOLVA_DEVICE_INFO> infos(kFirstCapacity);
    // An empty list of ports is passed as null, the call's form for every port.
    const char* ports = among.empty() ? nullptr : among.c_str();
    int n = TolvaListDevices(ports, infos.data(), static_cast<int>(infos.size()));
    // A count above the room given means that more devices are present than fitted. With 40
    // present, the first call has room for 32, the list grows to 40 and the second call fills it.
    if (n > static_cast<int>(infos.size())) {
        infos.resize(static_cast<size_t>(n));
        n = TolvaListDevices(ports, infos.data(), static_cast<int>(infos.size()));
    }
    // Has to come before the test for any negative number, which would otherwise take this case
    // and give the general text. In both cases the list is empty, so `error` is what tells a
    // failed search from one that found nothing.
    if (n == -2) {
        error = "libtolvawriter cannot look for devices while a job call is starting";
        return {};
    }
    if (n < 0) {
        error = "libtolvawriter did not list the devices (TolvaListDevices returned " + std::to_string(n) + ")";
        return {};
    }
    std::vector<PortDevice> devices;
    // Bounded by the room as well as the count: a device plugged in between the two calls can make
    // the second count larger than the list, and there is no third call.
    for (int i = 0; i < n && i < static_cast<int>(infos.size()); ++i)
        devices.push_back(FromInfo(infos[static_cast<size_t>(i)]));
    return devices;
}

std::string PortOfDrive(const SystemView& view, const std::string& value, std::string& problem)
{
    // A port path is taken by its form alone; whether a device is there is not asked here.
    if (IsPortPath(value))
        return value;
    struct stat node;
    // stat follows symbolic links, so a link under /dev is judged by the node it points to.
    if (stat(value.c_str(), &node) != 0) {
        problem = "--drive " + value + ": no such device node (error " + std::to_string(errno) + ": " +
                  std::strerror(errno) + ")";
        return "";
    }
    // A disk is a block device and a generic node a character device; a plain file or a directory
    // ends here.
    if (!S_ISBLK(node.st_mode) && !S_ISCHR(node.st_mode)) {
        problem = "--drive " + value + " is not a device node: give a disk (/dev/sdb), a generic node (/dev/sg2) "
                                       "or a USB port path";
        return "";
    }
    // An empty port is also what this function returns for a node without one, now with `problem`
    // set.
    const std::string port = PortOfNode(view, value);
    if (port.empty())
        problem = "--drive " + value + " is not a Tolva device: it is not a disk on USB";
    return port;
}

std::string NotPresent(const SystemView& view, const std::string& value, const std::string& port,
                       const std::vector<PortDevice>& present)
{
    const PortDevice there = DescribePort(view, port);
    // No generic node on the port means that there is nothing to probe, so the user is shown which
    // devices are present instead.
    if (there.generic.empty())
        return "--drive " + value + " has no Tolva device (present: " + PortList(present) + ")";
    // A node the library could not open answers no probe: say so, and name it.
    if (access(there.generic.c_str(), R_OK | W_OK) != 0)
        return "--drive " + value + ": cannot open " + there.generic + " (error " + std::to_string(errno) + ": " +
               std::strerror(errno) + "): is this user in the group that may use it (plugdev)?";
    // Reached only with a node that exists and that this user may read and write, so what remains
    // is that the probe got no answer. The disk, vendor and product show the user what is plugged
    // in there.
    return "--drive " + value + " is not a Tolva device: " + there.disk + " (" + there.generic + ", " +
           there.vendor + " " + there.product + ") does not answer the Tolva probe (present: " + PortList(present) +
           ")";
}

std::string PortList(const std::vector<PortDevice>& devices)
{
    std::string list;
    for (const PortDevice& d : devices)
        list += (list.empty() ? "" : ", ") + d.port + " (" + d.disk + ")";
    return list.empty() ? "none" : list;
}

const PortDevice* FindPort(const std::vector<PortDevice>& devices, const std::string& port)
{
    // The result points into `devices`: it holds only while that vector lives and is not changed,
    // so do not pass a temporary and keep the pointer.
    for (const PortDevice& d : devices)
        if (d.port == port)
            return &d;
    return nullptr;
}
