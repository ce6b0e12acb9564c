#include "library_host.h"

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

LibraryHost::LibraryHost()
{
    static int made = 0;
    m_folder = (fs::temp_directory_path() / ("tolva-host-" + std::to_string(::getpid()) + "-" + std::to_string(++made)))
                   .string();
    fs::create_directories(m_folder);
    boot = MakeFile("boot.bin", kBootSize, 1);
    writer = MakeFile("writer.bin", kWriterSize, 2);
    linuxside::HostWorld world;
    world.transport = &ports;
    world.clock = &clock;
    // The nodes the list names are the system's: the fixture's own stand-in paths are
    // longer than the list's fields.
    world.roots = {tree.sysfs(), "/dev"};
    world.disks = &tree;
    EXPECT_TRUE(linuxside::UseHostWorld(world));
    EXPECT_EQ(0, TolvaSelectDevicePort(nullptr));
    EXPECT_EQ(0, TolvaSetHostOptions(0));
}

LibraryHost::~LibraryHost()
{
    TolvaCancelDownload();
    TolvaWaitForJobEnd(TOLVA_JOB_DEVICE, TOLVA_WAIT_FOREVER, nullptr);
    TolvaWaitForJobEnd(TOLVA_JOB_DISK, TOLVA_WAIT_FOREVER, nullptr);
    EXPECT_TRUE(linuxside::UseHostWorld(linuxside::RealWorld()));
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

int LibraryHost::Write(const WriteArgs& a)
{
    const std::string ubp = a.ubpFile.empty() ? Path("boot.bin") : a.ubpFile;
    const std::string wr = a.writerFile.empty() ? Path("writer.bin") : a.writerFile;
    return TolvaWrite(a.flags, ubp == "-" ? nullptr : ubp.c_str(), wr == "-" ? nullptr : wr.c_str(),
                      OrNull(a.sysImage1), a.sysImage1Sectors, OrNull(a.sysImage2), a.sysImage2Sectors,
                      a.sysDiskBase, a.mode, a.diskOffset, a.ubpAddress, &LibraryHost::Record, this, a.wait);
}

bool LibraryHost::Finish(int kind)
{
    const bool ended = TolvaWaitForJobEnd(kind, 10000, nullptr) == TOLVA_JOB_ENDED;
    EXPECT_TRUE(ended) << "the job did not end:\n" << Join(Statuses());
    return ended;
}

void LibraryHost::Record(void* host, const char* text, int code)
{
    LibraryHost& self = *static_cast<LibraryHost*>(host);
    {
        std::lock_guard<std::mutex> hold(self.m_lock);
        self.m_statuses.push_back(std::string(text) + "|" + std::to_string(code));
    }
    if (self.onStatus)
        self.onStatus(text, code);
}

std::vector<std::string> LibraryHost::Statuses() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_statuses;
}

void LibraryHost::ClearStatuses()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_statuses.clear();
}

TOLVA_JOB_REPORT LibraryHost::Report() const
{
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof report;
    EXPECT_EQ(0, TolvaGetJobReport(&report));
    return report;
}

uint32_t LibraryHost::LastSerial(int kind) const
{
    uint32_t serial = 0;
    TolvaWaitForJobEnd(kind, 0, &serial);
    return serial;
}

Bytes LibraryHost::MakeFile(const std::string& name, size_t size, uint32_t seed)
{
    Bytes bytes = PatternBytes(size, seed);
    WriteBytes(Path(name), bytes);
    return bytes;
}

void LibraryHost::AddListedDisk(const std::string& port, const std::string& block, unsigned minor,
                                const std::string& generic)
{
    FixtureDisk disk;
    disk.port = port;
    disk.block = block;
    disk.minor = minor;
    disk.generic = generic;
    disk.serial = "SN" + port;
    tree.AddDisk(disk);
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += "  " + line + "\n";
    return out.empty() ? "  (none)\n" : out;
}

std::vector<std::string> FinalsOf(const std::vector<std::string>& statuses)
{
    std::vector<std::string> finals;
    for (const std::string& line : statuses) {
        const std::string code = line.substr(line.rfind('|') + 1);
        if (code == "-1" || code == "-2")
            finals.push_back(line);
    }
    return finals;
}
