/*
 * Runs the DLL's exports from a JobArgs and turns what the virtual device, the post log and the
 * dialogs recorded into short strings a test can compare. The constructor builds the surroundings
 * of a job, Write or WriteSysDiskOnly starts it, and Finish waits for a modeless one to end. Only
 * then are its statuses and trace complete. ResetPosts renews the post log alone; the device's
 * records go on until the test clears them.
 */
#include "device_host.h"

#include <cstdio>

#include "TolvaWriter.h"

namespace {

// The pointer leads into `text`, so that string must outlive the call it is passed to.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

std::string ShortCommand(const CommandRecord& r)
{
    char text[32] = {};
    // Bytes 2 to 5, lowest first: 00 A0 E7 FF gives FFE7A000. The top byte is widened before the
    // shift because 0x80 or more would reach the sign bit of an int.
    const uint32_t value = r.cdb[2] | (r.cdb[3] << 8) | (r.cdb[4] << 16) | (static_cast<uint32_t>(r.cdb[5]) << 24);
    switch (r.cdb[1]) {
    case 0x51: {
        static const char* const kLink[] = {"link0", "probe", "release", "check", "end"};
        return r.cdb[2] <= 4 ? kLink[r.cdb[2]] : "link?";
    }
    case 0x53:
        return "erase";
    case 0x55:
        std::snprintf(text, sizeof(text), "addr=%X", value);
        return text;
    case 0x56:
        return "erasestat";
    case 0x60:
        std::snprintf(text, sizeof(text), "run%u,%u", r.cdb[2], r.cdb[3]);
        return text;
    case 0x62:
        std::snprintf(text, sizeof(text), "area=%u", r.cdb[2]);
        return text;
    default:
        std::snprintf(text, sizeof(text), "cmd%02X", r.cdb[1]);
        return text;
    }
}

}  // namespace

// Merges neighbouring block commands of one direction: codes 72 72 72 71 53 become W3, R1, erase.
std::vector<std::string> TraceOf(const std::vector<CommandRecord>& records)
{
    std::vector<std::string> out;
    char last = 0;
    int run = 0;
    auto flush = [&] {
        if (run) {
            out.emplace_back(last == 'W' ? "W" : "R");
            out.back() += std::to_string(run);
        }
        run = 0;
    };
    for (const CommandRecord& r : records) {
        const bool block = r.cdb[1] == 0x71 || r.cdb[1] == 0x72;
        if (block) {
            const char kind = r.cdb[1] == 0x72 ? 'W' : 'R';
            // Must come before `last` changes, since flush names the finished run by it.
            if (run && kind != last)
                flush();
            last = kind;
            ++run;
            continue;
        }
        flush();
        out.push_back(ShortCommand(r));
    }
    // Without this, a list that ends in block commands would lose its last run.
    flush();
    return out;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += "  " + line + "\n";
    return out.empty() ? "  (none)\n" : out;
}

DialogCounters CountersOf(HWND dialog)
{
    // The order must follow the fields of DialogCounters: all are strings, so a swap would still
    // compile.
    return {DialogWatcher::WindowText(dialog), DialogWatcher::ControlText(dialog, 1009),
            DialogWatcher::ControlText(dialog, 1010), DialogWatcher::ControlText(dialog, 1011),
            DialogWatcher::ControlText(dialog, 1012)};
}

std::ostream& operator<<(std::ostream& out, const DialogCounters& c)
{
    return out << c.caption << " | " << c.file << " | " << c.total << " | " << c.transferred << " | " << c.remain;
}

std::vector<std::string> FinalsOf(const std::vector<std::string>& statuses)
{
    std::vector<std::string> out;
    for (const std::string& line : statuses) {
        // The last bar is the one before the code, even if the text holds another. "Write
        // fail.|-1" stays and "Downloading ...|33" goes; a step's failure text with -1 stays too.
        const size_t bar = line.rfind('|');
        if (bar != std::string::npos && line.compare(bar, 2, "|-") == 0)
            out.push_back(line);
    }
    return out;
}

DeviceHostTest::DeviceHostTest() : dir(NewTempDir("acc-dev"))
{
    // Comes first: the files go into the DLL's folder and the hooks need its module.
    dll = std::make_unique<DistDll>();
    const std::string& base = dll->folder();
    CreateDirectoryA((base + "UsbUbp").c_str(), nullptr);
    CreateDirectoryA((base + "ImageWriter").c_str(), nullptr);
    boot = PatternBytes(kBootSize, 11);
    writer = PatternBytes(kWriterSize, 12);
    WriteFileBytes(base + "UsbUbp\\boot.bin", boot);
    WriteFileBytes(base + "ImageWriter\\writer.bin", writer);
    EXPECT_TRUE(device.Attach(dll->module()));
    EXPECT_TRUE(clock.Attach(dll->module()));
    device.SetVolume(kDrive, VolumeKind::Device);
    posts = std::make_unique<PostLog>(dll->module(), host.hwnd());
    boxes = std::make_unique<MessageBoxLog>(dll->module());
    EXPECT_TRUE(posts->active());
    EXPECT_TRUE(boxes->active());
    watcher.AnswerAllBoxes(IDOK);
}

DeviceHostTest::~DeviceHostTest()
{
    // Runs before the members are destroyed, so a worker still busy ends while the logs, the
    // device and the DLL exist.
    if (dll->CancelDownload)
        dll->CancelDownload();
}

std::vector<uint8_t> DeviceHostTest::MakeFile(const std::string& name, size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes = PatternBytes(size, seed);
    WriteFileBytes(Path(name), bytes);
    return bytes;
}

int DeviceHostTest::Write(const JobArgs& a)
{
    // Copies give the call writable buffers, which the const arguments cannot. An empty name is
    // passed as "", not as null; only the null flags do that.
    std::string ubp = a.ubpFile, wr = a.writerFile;
    return dll->Write(a.flags, a.nullUbp ? nullptr : ubp.data(), a.nullWriter ? nullptr : wr.data(),
                      OrNull(a.sysImage1), a.sysImage1Sectors, OrNull(a.sysImage2), a.sysImage2Sectors,
                      a.sysDiskBase, a.notify ? a.notify : host.hwnd(), a.mode, a.diskOffset, a.ubpAddress, a.modal);
}

int DeviceHostTest::WriteSysDiskOnly(const JobArgs& a)
{
    std::string ubp = a.ubpFile, wr = a.writerFile;
    return dll->WriteSysDiskOnly(a.flags, a.nullUbp ? nullptr : ubp.data(), a.nullWriter ? nullptr : wr.data(),
                                 OrNull(a.sysImage1), a.sysImage1Sectors, OrNull(a.sysImage2), a.sysImage2Sectors,
                                 a.notify ? a.notify : host.hwnd(), a.mode, a.diskOffset, a.ubpAddress, a.modal);
}

void DeviceHostTest::Finish()
{
    EXPECT_TRUE(host.WaitForFinal(20000, 150)) << Describe(host.messages());
    // Called before the last message, this would cancel the job instead of waiting for its worker.
    EXPECT_EQ(0u, dll->CancelDownload());
}

JobArgs DeviceHostTest::ImageJob(size_t bytes, HWND notify)
{
    MakeFile("big.img", bytes, 5);
    JobArgs a;
    a.sysImage1 = Path("big.img");
    // The division drops a remainder: 4096 bytes give 8 sectors, and so would 4100.
    a.sysImage1Sectors = static_cast<int>(bytes / 512);
    a.notify = notify;
    return a;
}

void DeviceHostTest::ResetPosts()
{
    // Assigning alone would build the new log before the old one is destroyed, with both on the
    // module at once.
    posts.reset();
    posts = std::make_unique<PostLog>(dll->module(), host.hwnd());
}

void DeviceHostTest::NextLoadingJob()
{
    ResetPosts();
    device.SetState(DeviceState::Loader);
}

std::vector<std::string> DeviceHostTest::Trace() const { return TraceOf(device.commands()); }
