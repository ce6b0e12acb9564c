#include "command_line.h"

#include <functional>
#include <set>

#include "numbers.h"

namespace {

// Gives each kind its own bit, so that the jobs an option applies to are one mask and the check is
// a single AND. The enumerators' values must stay below the number of bits in an unsigned.
constexpr unsigned Bit(JobKind k) { return 1u << static_cast<unsigned>(k); }
constexpr unsigned kWrite = Bit(JobKind::Write);
constexpr unsigned kUpload = Bit(JobKind::Upload);
constexpr unsigned kVerify = Bit(JobKind::Verify);
constexpr unsigned kLoadUpload = Bit(JobKind::LoadUpload);
constexpr unsigned kDisk = Bit(JobKind::Disk);
// All kinds but Disk. A new kind has to be added to the fitting masks here, to kKinds and to
// CommandName.
constexpr unsigned kDevice = kWrite | kUpload | kVerify | kLoadUpload;
constexpr unsigned kLoading = kWrite | kLoadUpload;
constexpr unsigned kReading = kUpload | kLoadUpload;

// A day: longer is a typing error, not a wait.
constexpr uint32_t kMaxWaitSeconds = 86400;

// More devices at once than drive letters C: to Z: is a typing error.
constexpr uint32_t kMaxJobs = 24;
// A week: a plan that needs longer is not a plan for a line.
constexpr uint32_t kMaxTimeoutSeconds = 7 * 86400;
// Station, operator and batch names go into every record: short, printable.
constexpr size_t kMaxNameLength = 100;

// Longest system image: its length in bytes must still fit the DLL's 32-bit counts.
constexpr uint32_t kMaxImageSectors = 0x7FFFFF;

// Both ends are allowed values.
struct Range {
    uint32_t min;
    uint32_t max;
};
constexpr Range kAny{0, UINT32_MAX};

using TextSetter = std::function<void(JobRequest&, const std::string&)>;
using NumberSetter = std::function<void(JobRequest&, uint32_t)>;

// One job option: a text value, a number with its range, or a switch (neither setter).
struct JobOption {
    const char* name;
    // The jobs that accept the option, as an OR of Bit values.
    unsigned kinds;
    TextSetter text;
    NumberSetter number;
    // Read only for number options; text and switch rows carry kAny as a filler.
    Range range;
    std::function<void(JobRequest&)> flag;
};

// Each row fills exactly one of the three setters, and Apply chooses by which one is set. Names
// are compared whole, so --image1 does not catch --image1-out and the order of the rows is free.
// The table is built at the first call and shared afterwards.
const std::vector<JobOption>& JobOptions()
{
    static const std::vector<JobOption> options = {
        {"--boot", kLoading, [](JobRequest& j, const std::string& v) { j.boot = v; }, {}, kAny, {}},
        {"--writer", kLoading, [](JobRequest& j, const std::string& v) { j.writer = v; }, {}, kAny, {}},
        {"--image1", kDevice | kDisk, [](JobRequest& j, const std::string& v) { j.image[0] = v; }, {}, kAny, {}},
        {"--image2", kDevice | kDisk, [](JobRequest& j, const std::string& v) { j.image[1] = v; }, {}, kAny, {}},
        {"--image3", kDisk, [](JobRequest& j, const std::string& v) { j.image[2] = v; }, {}, kAny, {}},
        {"--image1-out", kReading, [](JobRequest& j, const std::string& v) { j.out[0] = v; }, {}, kAny, {}},
        {"--image2-out", kReading, [](JobRequest& j, const std::string& v) { j.out[1] = v; }, {}, kAny, {}},
        {"--disk", kDisk, [](JobRequest& j, const std::string& v) { j.diskName = v; }, {}, kAny, {}},
        {"--image1-sectors", kDevice, {}, [](JobRequest& j, uint32_t v) { j.sectors[0] = v; }, {1, kMaxImageSectors}, {}},
        {"--image2-sectors", kDevice, {}, [](JobRequest& j, uint32_t v) { j.sectors[1] = v; }, {1, kMaxImageSectors}, {}},
        {"--base-sector", kDevice, {}, [](JobRequest& j, uint32_t v) { j.baseSector = v; }, kAny, {}},
        {"--storage-type", kDevice, {}, [](JobRequest& j, uint32_t v) { j.storageType = v; }, {0, 2}, {}},
        {"--ubp-address", kLoading, {}, [](JobRequest& j, uint32_t v) { j.ubpAddress = v; }, kAny, {}},
        {"--disk-offset", kDevice, {}, [](JobRequest& j, uint32_t v) { j.diskOffset = v; }, kAny, {}},
        {"--image2-offset", kDisk, {}, [](JobRequest& j, uint32_t v) { j.image2Offset = v; }, kAny, {}},
        {"--image2-length", kDisk, {}, [](JobRequest& j, uint32_t v) { j.image2Length = v; }, kAny, {}},
        {"--erase", kWrite, {}, {}, kAny, [](JobRequest& j) { j.erase = true; }},
    };
    return options;
}

// The kinds a command word can name; one left out here would be reported as an unknown command.
const JobKind kKinds[] = {JobKind::Write, JobKind::Upload, JobKind::Verify, JobKind::LoadUpload, JobKind::Disk};

// Leaves kind untouched when the word is no command, so it may be read only after true.
bool FindCommand(const std::string& word, JobKind& kind)
{
    for (JobKind k : kKinds) {
        if (word == CommandName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

class Parser {
public:
    // Keeps a reference, so the arguments must outlive the parser.
    explicit Parser(const std::vector<std::string>& args) : m_args(args) {}

    CommandLine Run()
    {
        while (m_pos < m_args.size() && m_line.error.empty())
            Step();
        const RunOptions& o = m_line.options;
        if (m_line.jobs.empty() && !o.help && !o.version && !o.listDevices && !o.listDisks)
            Fail("no job given: name a command (write, upload, verify, load-upload or disk), or devices or disks");
        if (o.listDevices && !m_line.jobs.empty())
            Fail("devices lists the devices and runs no job: give it alone");
        if (o.listDisks && (!m_line.jobs.empty() || o.listDevices))
            Fail("disks lists the disks and runs no job: give it alone");
        if (o.unplugged && o.virtualDir.empty())
            Fail("--unplugged is a dry run: it needs --virtual DIR");
        if (!o.commandLog.empty() && o.virtualDir.empty())
            Fail("--command-log records the virtual device: it needs --virtual DIR");
        if (!o.commandLog.empty() && o.shape != RunShape::One)
            Fail("--command-log records one device: it does not go with --all or --loop");
        if (o.usbProperty && !o.virtualDir.empty())
            Fail("--usb-property is for a real device: not with --virtual");
        if (m_all && (o.drive || !o.device.empty()))
            Fail("--all runs on every device: --drive names one");
        if (o.loopCount && o.shape != RunShape::Loop && o.shape != RunShape::Line)
            Fail("--count belongs to --loop");
        if (o.jobs && o.shape != RunShape::All && o.shape != RunShape::Line)
            Fail("--jobs belongs to --all");
        if (o.timeoutSeconds && o.modal)
            Fail("--timeout stops a job from the tool: the DLL's own dialog (--modal) runs it");
        if ((!o.runId.empty() || o.arrival) && !o.worker)
            Fail("--run-id and --arrival are for the workers of --all");
        if (o.shape != RunShape::One && o.modal)
            Fail("--modal shows one dialog at a time: it does not go with --all or --loop");
        if (o.shape != RunShape::One)
            for (const JobRequest& job : m_line.jobs)
                if (job.kind == JobKind::Disk)
                    Fail("--all and --loop run device jobs: disk is not one");
        return m_line;
    }

private:
    void Step()
    {
        const std::string& word = m_args[m_pos++];
        JobKind kind;
        if (word == "devices") {
            m_line.options.listDevices = true;
        } else if (word == "disks") {
            m_line.options.listDisks = true;
        } else if (FindCommand(word, kind)) {
            m_jobSeen.clear();
            m_line.jobs.push_back(JobRequest{});
            m_line.jobs.back().kind = kind;
        } else if (!RunOption(word) && !JobOptionWord(word)) {
            Fail(word.rfind("-", 0) == 0 ? "unknown option " + word : "unknown command " + word);
        }
    }

    bool RunOption(const std::string& word)
    {
        RunOptions& o = m_line.options;
        if (word == "--help" || word == "-h")
            o.help = true;
        else if (word == "--modal")
            o.modal = true;
        else if (word == "--yes")
            o.answerBoxes = true;
        else if (word == "--virtual")
            Value(word, [&](const std::string& v) { o.virtualDir = v; });
        else if (word == "--unplugged")
            o.unplugged = true;
        else if (word == "--command-log")
            Value(word, [&](const std::string& v) { o.commandLog = v; });
        else if (word == "--usb-property")
            o.usbProperty = true;
        else if (word == "--progress")
            Value(word, [&](const std::string& v) { SetProgressForm(v); });
        else if (word == "--version")
            o.version = true;
        else if (word == "--drive")
            Value(word, [&](const std::string& v) { SetDrive(v); });
        else if (word == "--all")
            SetShape(RunShape::All);
        else if (word == "--loop")
            SetShape(RunShape::Loop);
        else if (word == "--jobs")
            Value(word, [&](const std::string& v) { Number(word, v, {1, kMaxJobs}, [&](uint32_t n) { o.jobs = n; }); });
        else if (word == "--timeout")
            Value(word, [&](const std::string& v) {
                Number(word, v, {1, kMaxTimeoutSeconds}, [&](uint32_t n) { o.timeoutSeconds = n; });
            });
        else if (word == "--log-dir")
            Value(word, [&](const std::string& v) { o.logDir = v; });
        else if (word == "--station")
            Value(word, [&](const std::string& v) { Name(word, v, o.station); });
        else if (word == "--operator")
            Value(word, [&](const std::string& v) { Name(word, v, o.operatorName); });
        else if (word == "--batch")
            Value(word, [&](const std::string& v) { Name(word, v, o.batch); });
        else if (word == "--run-id")
            Value(word, [&](const std::string& v) { SetRunId(v); });
        else if (word == "--arrival")
            Value(word, [&](const std::string& v) { Number(word, v, {1, UINT32_MAX}, [&](uint32_t n) { o.arrival = n; }); });
        else if (word == "--count")
            Value(word, [&](const std::string& v) { Number(word, v, {1, UINT32_MAX}, [&](uint32_t n) { o.loopCount = n; }); });
        else if (word == "--json")
            Value(word, [&](const std::string& v) { o.jsonFile = v; });
        else if (word == "--wait")
            Value(word, [&](const std::string& v) { Number(word, v, {0, kMaxWaitSeconds}, [&](uint32_t n) { o.waitSeconds = n; }); });
        else if (word == "--worker")
            o.worker = true;
        else
            return false;
        return true;
    }

    // --all and --loop together are a line of sockets, each its own --loop.
    void SetShape(RunShape shape)
    {
        m_all = m_all || shape == RunShape::All;
        m_loop = m_loop || shape == RunShape::Loop;
        m_line.options.shape = m_all && m_loop ? RunShape::Line : shape;
    }

    void Name(const std::string& option, const std::string& v, std::string& into)
    {
        bool printable = v.size() <= kMaxNameLength;
        for (unsigned char c : v)
            printable = printable && c >= 0x20 && c != 0x7F;
        if (!printable)
            Fail(option + " takes a printable text of up to " + std::to_string(kMaxNameLength) + " characters");
        else
            into = v;
    }

    // A run id names log files: letters, digits and dashes only.
    void SetRunId(const std::string& v)
    {
        if (v.size() > 64 || v.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                                 std::string::npos)
            Fail("--run-id takes letters, digits and dashes, not " + v);
        else
            m_line.options.runId = v;
    }

    void SetDrive(const std::string& v) { Fail(TakeDriveValue(v, m_line.options)); }

    void SetProgressForm(const std::string& v)
    {
        if (v == "auto")
            m_line.options.progress = ProgressForm::Auto;
        else if (v == "in-place")
            m_line.options.progress = ProgressForm::InPlace;
        else if (v == "lines")
            m_line.options.progress = ProgressForm::Lines;
        else
            Fail("--progress takes auto, in-place or lines, not " + v);
    }

    // True once the name is found, even if the option is refused for its place or its job.
    bool JobOptionWord(const std::string& word)
    {
        for (const JobOption& option : JobOptions()) {
            if (word != option.name)
                continue;
            // Must come before the other branches, which call back() on the job list. In "--boot x
            // write" the option stands before any job and is refused here.
            if (m_line.jobs.empty()) {
                Fail(word + " belongs to a job: put it after its command");
            } else if (!(option.kinds & Bit(m_line.jobs.back().kind))) {
                // For example, --erase after verify: its mask holds only the write bit.
                Fail(word + " does not apply to " + CommandName(m_line.jobs.back().kind));
            } else {
                Apply(option, m_line.jobs.back());
            }
            return true;
        }
        return false;
    }

    void Apply(const JobOption& option, JobRequest& job)
    {
        const std::string name = option.name;
        if (option.flag)
            option.flag(job);
        else if (option.text)
            Value(name, [&](const std::string& v) { option.text(job, v); }, m_jobSeen);
        else
            Value(
                name, [&](const std::string& v) { Number(name, v, option.range, [&](uint32_t n) { option.number(job, n); }); },
                m_jobSeen);
    }

    // An option of one value given twice would leave one of the two unused: which one
    // was meant is not for the tool to guess.
    void Value(const std::string& name, const std::function<void(const std::string&)>& use)
    {
        Value(name, use, m_runSeen);
    }

    void Value(const std::string& name, const std::function<void(const std::string&)>& use, std::set<std::string>& seen)
    {
        if (!seen.insert(name).second)
            Fail(name + " is given twice: it takes one value");
        // A value never starts with "--": that is the next option, and the value was forgotten.
        else if (m_pos >= m_args.size() || m_args[m_pos].empty() || m_args[m_pos].rfind("--", 0) == 0)
            Fail(name + " needs a value");
        else
            use(m_args[m_pos++]);
    }

    // Calls use only with a number inside the range. "--storage-type 3" parses but is reported as
    // out of range 0 to 2.
    void Number(const std::string& name, const std::string& text, Range range, const std::function<void(uint32_t)>& use)
    {
        uint32_t v = 0;
        if (!ParseNumber(text, v))
            Fail(name + " takes a number (decimal or 0x hexadecimal) up to 4294967295, not " + text);
        else if (v < range.min || v > range.max)
            Fail(name + " " + text + " is out of range " + std::to_string(range.min) + " to " + std::to_string(range.max));
        else
            use(v);
    }

    void Fail(const std::string& message)
    {
        // Later messages are mostly consequences of the first, so they are dropped. Setting the
        // error also ends the loop in Run.
        if (m_line.error.empty())
            m_line.error = message;
    }

    const std::vector<std::string>& m_args;
    size_t m_pos = 0;
    CommandLine m_line;
    bool m_all = false, m_loop = false;
    std::set<std::string> m_runSeen;  // run options of one value given so far
    std::set<std::string> m_jobSeen;  // the current job's options of one value given so far
};

}  // namespace

// The one source of the command words: FindCommand matches against them and the error messages
// print them, so a change here changes what users must type.
const char* CommandName(JobKind kind)
{
    switch (kind) {
    case JobKind::Write: return "write";
    case JobKind::Upload: return "upload";
    case JobKind::Verify: return "verify";
    case JobKind::LoadUpload: return "load-upload";
    case JobKind::Disk: return "disk";
    }
    // Reached only by a value that is none of the kinds above.
    return "?";
}

// The temporary parser lives until the end of this statement, well within the lifetime of args,
// and the result is returned by value.
CommandLine ParseCommandLine(const std::vector<std::string>& args) { return Parser(args).Run(); }
