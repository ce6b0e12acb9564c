// sg-replay DEVICE LOG [--turns TAKE GIVE N] [--generic]: sends the vendor commands of a command log
// (as the Tolva model writes it) straight through SG_IO, one after the other, and prints
// the time they took: the native loop the Wine path is measured against. After the
// command that starts the device's program it waits, untimed, until the device is back.
//
// --turns: the loop takes turns with the Wine job's gadget (tolva-gadget --turns): it
// waits for a byte on TAKE, sends N commands, and answers with a byte on GIVE, so that
// both sides run in the same stretch of time and a change of the machine's load falls
// on both. A closed TAKE (the gadget has ended) lets the rest run without turns.
//
// --generic: DEVICE is a disk, and the commands go through its SCSI generic node
// (/dev/sgN, found again after each start), as the native tool sends them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned char CMD_RUN = 0x60;

struct Line {
    unsigned char cdb[10];
    bool in;
    unsigned length;
    std::vector<unsigned char> data;
};

bool FromHex(const char* hex, size_t n, std::vector<unsigned char>& out)
{
    out.clear();
    for (size_t i = 0; i + 1 < n + 1 && i < n; i += 2) {
        unsigned v = 0;
        if (std::sscanf(hex + i, "%2x", &v) != 1)
            return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

bool ParseLine(const std::string& text, Line& line)
{
    char cdb[32] = {}, dir[8] = {};
    int used = 0;
    if (std::sscanf(text.c_str(), "%20s %7s %u %n", cdb, dir, &line.length, &used) < 3)
        return false;
    std::vector<unsigned char> bytes;
    if (!FromHex(cdb, 20, bytes) || bytes.size() != 10)
        return false;
    std::memcpy(line.cdb, bytes.data(), 10);
    line.in = std::strcmp(dir, "in") == 0;
    return FromHex(text.c_str() + used, text.size() - used, line.data);
}

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The sg node of the disk at `disk`; empty when it has none now.
std::string GenericOf(const char* disk)
{
    struct stat st{};
    if (stat(disk, &st) != 0 || !S_ISBLK(st.st_mode))
        return "";
    const std::string folder = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                               std::to_string(minor(st.st_rdev)) + "/device/scsi_generic";
    std::string node;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                node = std::string("/dev/") + e->d_name;
        closedir(d);
    }
    return node;
}

// The device itself, or with --generic its disk's sg node.
int OpenDevice(const char* device, bool generic)
{
    if (!generic)
        return open(device, O_RDWR);
    const std::string node = GenericOf(device);
    return node.empty() ? -1 : open(node.c_str(), O_RDWR);
}

int OpenWhenBack(const char* device, bool generic)
{
    for (int i = 0; i < 400; ++i) {
        const int fd = OpenDevice(device, generic);
        if (fd >= 0)
            return fd;
        usleep(50000);
    }
    return -1;
}

bool Send(int fd, Line& line)
{
    std::vector<unsigned char> buffer(line.length);
    if (!line.in)
        std::memcpy(buffer.data(), line.data.data(), std::min<size_t>(line.data.size(), buffer.size()));
    unsigned char sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = 10;
    io.cmdp = line.cdb;
    io.dxfer_direction = line.length == 0 ? SG_DXFER_NONE : line.in ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    io.dxferp = buffer.data();
    io.dxfer_len = line.length;
    io.sbp = sense;
    io.mx_sb_len = sizeof(sense);
    io.timeout = 20000;
    return ioctl(fd, SG_IO, &io) == 0 && io.status == 0 && io.host_status == 0;
}

// The pipes in the order the gadget opens them: its giving end first.
class Turns {
public:
    bool Open(const char* take, const char* give, unsigned every)
    {
        m_take = open(take, O_RDONLY);
        m_give = m_take >= 0 ? open(give, O_WRONLY) : -1;
        m_every = every;
        return m_give >= 0;
    }
    ~Turns()
    {
        if (m_take >= 0)
            close(m_take);
        if (m_give >= 0)
            close(m_give);
    }
    Turns() = default;
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // Before command `index`: at the start of a turn, wait for it.
    void Before(size_t index)
    {
        char token = 0;
        if (m_every && index % m_every == 0 && read(m_take, &token, 1) != 1)
            m_every = 0;
    }
    // After command `index`: at the end of a turn, hand it back.
    void After(size_t index)
    {
        const char token = 'n';
        if (m_every && (index + 1) % m_every == 0 && write(m_give, &token, 1) != 1)
            m_every = 0;
        if (m_every && (index + 1) % m_every == 0)
            ++m_taken;
    }
    unsigned taken() const { return m_taken; }

private:
    int m_take = -1, m_give = -1;
    unsigned m_every = 0;  // 0: no turns
    unsigned m_taken = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool generic = argc > 3 && std::strcmp(argv[argc - 1], "--generic") == 0;
    if (generic)
        --argc;
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: sg-replay DEVICE LOG [--turns TAKE GIVE N] [--generic]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);  // a gadget that has ended shows in the write's result
    Turns turns;
    if (argc == 7 && (std::strcmp(argv[3], "--turns") != 0 ||
                      !turns.Open(argv[4], argv[5], static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10))))) {
        std::fprintf(stderr, "sg-replay: cannot take turns through %s and %s\n", argv[4], argv[5]);
        return 2;
    }
    FILE* log = std::fopen(argv[2], "r");
    int fd = OpenDevice(argv[1], generic);
    if (!log || fd < 0) {
        std::fprintf(stderr, "sg-replay: cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    // Every line parsed first: the loop below times the commands, not the reading.
    std::vector<Line> lines;
    std::vector<char> text(1 << 16);
    std::string current;
    while (std::fgets(text.data(), static_cast<int>(text.size()), log)) {
        current += text.data();
        if (current.empty() || current.back() != '\n')
            continue;
        current.pop_back();
        Line line{};
        if (ParseLine(current, line))
            lines.push_back(std::move(line));
        current.clear();
    }
    unsigned sent = 0, failed = 0;
    double busy = 0;
    for (Line& line : lines) {
        turns.Before(sent);
        const double start = Now();
        failed += Send(fd, line) ? 0 : 1;
        busy += Now() - start;
        turns.After(sent);
        ++sent;
        if (line.cdb[1] == CMD_RUN) {
            close(fd);
            usleep(100000);
            fd = OpenWhenBack(argv[1], generic);
            if (fd < 0)
                break;
        }
    }
    std::printf("%u %u %.1f %u\n", sent, failed, sent ? busy * 1e6 / sent : 0.0, turns.taken());
    return failed == 0 ? 0 : 1;
}
