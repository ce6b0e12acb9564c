// disk-nodes --dir DIR --map "0:e 1:d ..." --log FILE --ready FILE
//
// Keeps a fixed device node for the disk that a gadget on each bus of dummy_hcd gives
// the kernel: DIR/LETTER/disk, LETTER the one the map gives the bus. Wine finds a drive's
// device by the name of its node, so a chip that leaves the bus and comes back (a new
// disk, perhaps with new numbers) is found again at its letter. DIR/LETTER/disk.id names
// the disk the node was made for ("major:minor diskseq"); no later disk shares it.
//
// It follows the kernel's own events on a netlink socket and acts on each at once: a
// program started per event (busybox uevent) took seconds under emulation, and every
// job's search for a chip back on the bus waited for it. When events are lost (the
// socket's buffer overran), the nodes are set from /sys instead.
#include <dirent.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Disk {
    unsigned major = 0, minor = 0;
    std::string seq;
    std::string Id() const { return std::to_string(major) + ":" + std::to_string(minor) + " " + seq; }
};

// The bus of dummy_hcd a device path lies under, or -1.
int BusOf(const std::string& devpath)
{
    const std::string mark = "/dummy_hcd.";
    const size_t at = devpath.find(mark);
    if (at == std::string::npos)
        return -1;
    const char* digits = devpath.c_str() + at + mark.size();
    char* end = nullptr;
    const long bus = std::strtol(digits, &end, 10);
    return (end != digits && *end == '/') ? static_cast<int>(bus) : -1;
}

std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

class NodeKeeper {
public:
    NodeKeeper(std::string dir, std::map<int, std::string> letters, std::string log)
        : dir_(std::move(dir)), letters_(std::move(letters)), log_(std::move(log)) {}

    void Added(int bus, const Disk& disk)
    {
        const std::string node = NodeOf(bus);
        if (node.empty())
            return;
        Remove(node);
        if (mknod(node.c_str(), S_IFBLK | 0660, makedev(disk.major, disk.minor)) != 0) {
            Log(node + " not made: " + std::strerror(errno));
            return;
        }
        // The id goes in whole, after the node: whoever reads it finds the node there.
        const std::string temporary = node + ".id.new";
        std::ofstream(temporary) << disk.Id() << "\n";
        std::rename(temporary.c_str(), (node + ".id").c_str());
        Log(node + " = " + disk.Id());
    }

    // A node left behind would name whichever disk takes these numbers next, perhaps
    // another bus's chip: a job searching its letter would find that chip instead. Only
    // the node of this very disk goes.
    void Removed(int bus, const Disk& disk)
    {
        const std::string node = NodeOf(bus);
        if (node.empty() || ReadLine(node + ".id") != disk.Id())
            return;
        Remove(node);
        Log(node + " gone");
    }

    // Every bus's node set from /sys: each disk present has its node, no other node is left.
    void Sync()
    {
        std::map<int, Disk> present = DisksInSys();
        for (const auto& [bus, letter] : letters_) {
            const std::string node = NodeOf(bus);
            const auto found = present.find(bus);
            if (found == present.end()) {
                if (access((node + ".id").c_str(), F_OK) == 0) {
                    Remove(node);
                    Log(node + " gone (from /sys)");
                }
            } else if (ReadLine(node + ".id") != found->second.Id()) {
                Added(bus, found->second);
            }
        }
    }

private:
    std::string NodeOf(int bus) const
    {
        const auto found = letters_.find(bus);
        return found == letters_.end() ? std::string() : dir_ + "/" + found->second + "/disk";
    }

    static void Remove(const std::string& node)
    {
        unlink(node.c_str());
        unlink((node + ".id").c_str());
    }

    static std::map<int, Disk> DisksInSys()
    {
        std::map<int, Disk> disks;
        DIR* block = opendir("/sys/block");
        if (block == nullptr)
            return disks;
        while (const dirent* entry = readdir(block)) {
            const std::string name = entry->d_name;
            if (name.rfind("sd", 0) != 0)
                continue;
            char real[PATH_MAX];
            if (realpath(("/sys/block/" + name).c_str(), real) == nullptr)
                continue;
            const int bus = BusOf(real);
            Disk disk;
            if (bus < 0 || std::sscanf(ReadLine("/sys/block/" + name + "/dev").c_str(), "%u:%u", &disk.major, &disk.minor) != 2)
                continue;
            disk.seq = ReadLine("/sys/block/" + name + "/diskseq");
            disks[bus] = disk;
        }
        closedir(block);
        return disks;
    }

    void Log(const std::string& what) const
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (FILE* out = std::fopen(log_.c_str(), "a")) {
            std::fprintf(out, "%lld.%09ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec, what.c_str());
            std::fclose(out);
        }
    }

    std::string dir_;
    std::map<int, std::string> letters_;
    std::string log_;
};

struct Event {
    std::string action, devpath, subsystem, devtype;
    Disk disk;
};

// A kernel event: "ACTION@DEVPATH" and then KEY=VALUE fields, each ended by a NUL.
Event Parse(const char* data, size_t size)
{
    Event event;
    for (size_t at = 0; at < size;) {
        const size_t length = strnlen(data + at, size - at);
        const std::string field(data + at, length);
        at += length + 1;
        const size_t equals = field.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = field.substr(0, equals), value = field.substr(equals + 1);
        if (key == "ACTION") event.action = value;
        else if (key == "DEVPATH") event.devpath = value;
        else if (key == "SUBSYSTEM") event.subsystem = value;
        else if (key == "DEVTYPE") event.devtype = value;
        else if (key == "MAJOR") event.disk.major = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "MINOR") event.disk.minor = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (key == "DISKSEQ") event.disk.seq = value;
    }
    return event;
}

std::map<int, std::string> ParseMap(const std::string& text)
{
    std::map<int, std::string> letters;
    std::istringstream pairs(text);
    std::string pair;
    while (pairs >> pair) {
        const size_t colon = pair.find(':');
        if (colon != std::string::npos && colon + 1 < pair.size())
            letters[std::atoi(pair.substr(0, colon).c_str())] = pair.substr(colon + 1);
    }
    return letters;
}

int Listen()
{
    const int sock = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (sock < 0)
        return -1;
    const int buffer = 4 << 20;  // a bus's enumeration sends dozens of events at once
    setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own events
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir, map, log = "/dev/null", ready;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dir") dir = argv[i + 1];
        else if (option == "--map") map = argv[i + 1];
        else if (option == "--log") log = argv[i + 1];
        else if (option == "--ready") ready = argv[i + 1];
    }
    if (dir.empty() || map.empty()) {
        std::fprintf(stderr, "usage: disk-nodes --dir DIR --map \"BUS:LETTER ...\" [--log FILE] [--ready FILE]\n");
        return 2;
    }
    const int sock = Listen();
    if (sock < 0) {
        std::perror("disk-nodes: netlink");
        return 1;
    }
    NodeKeeper keeper(dir, ParseMap(map), log);
    keeper.Sync();
    if (!ready.empty())
        std::ofstream(ready) << "ready\n";

    static char data[64 * 1024];
    for (;;) {
        const ssize_t got = recv(sock, data, sizeof data, 0);
        if (got < 0) {
            if (errno == ENOBUFS)
                keeper.Sync();
            else if (errno != EINTR)
                return 1;
            continue;
        }
        const Event event = Parse(data, static_cast<size_t>(got));
        const int bus = BusOf(event.devpath);
        if (event.subsystem != "block" || event.devtype != "disk" || bus < 0)
            continue;
        if (event.action == "add")
            keeper.Added(bus, event.disk);
        else if (event.action == "remove")
            keeper.Removed(bus, event.disk);
    }
}
