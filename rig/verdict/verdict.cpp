// tier-verdict WORK FAULTS GUEST_RC SECONDS: judges what the real tier's guest left in
// WORK (results.txt, each job's --json records, the gadgets' command logs and traces)
// against the virtual device's runs of the same jobs (WORK/virtual) and against the
// protocol's own expectation (protocol.h), with the fault table FAULTS as data. It
// prints one line per job, the baseline, and every failed check, and exits 1 on any.
// Each job ran twice: through tolvawrite.exe under Wine, and with the native tool
// ("native-" before its name), whose command logs, outcomes and reasons must be the
// Wine path's.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_log.h"
#include "fault_table.h"
#include "job_record.h"
#include "protocol.h"
#include "record_pair.h"
#include "tier_jobs.h"
#include "trace_times.h"

namespace {

// The host tool's look at the drives comes before the job in the gadget's log; the
// virtual station answers that look with a device of its own, so its driven device's
// log (and its failing command's count) starts at the job.
constexpr size_t LOOK_COMMANDS = 2;
constexpr int TIMED_OUT = 124;  // the guest's limit ended the job: it hung

struct Result {
    int rc = -1;
    std::string seconds = "-";
};

class Verdict {
public:
    explicit Verdict(std::string work) : m_work(std::move(work)) {}

    void Fail(const std::string& what) { m_failures.push_back(what); }
    // A check that fails for a reason outside the tier, marked where it is checked.
    void Known(const std::string& what) { m_known.push_back(what); }
    int failures() const { return static_cast<int>(m_failures.size()); }
    void PrintFailures() const
    {
        for (const std::string& k : m_known)
            std::printf("KNOWN: %s\n", k.c_str());
        for (const std::string& f : m_failures)
            std::printf("FAIL: %s\n", f.c_str());
    }

    bool ReadResults();
    Result ResultOf(const std::string& job) const
    {
        const auto it = m_results.find(job);
        return it == m_results.end() ? Result{} : it->second;
    }
    std::string Path(const std::string& name) const { return m_work + "/" + name; }

    // The log `name` (in WORK); a missing or unreadable one is a failure, and empty.
    CommandLog Log(const std::string& name)
    {
        std::optional<CommandLog> log = ReadCommandLog(Path(name));
        if (!log) {
            Fail(name + ": missing or not a command log");
            return {};
        }
        return *log;
    }
    // True when the two are equal; else a failure named `what`, with where they part.
    bool Same(const std::string& what, const CommandLog& a, const CommandLog& b, const std::string& aName,
              const std::string& bName)
    {
        const std::string difference = FirstDifference(a, b, aName, bName);
        if (!difference.empty())
            Fail(what + ": " + difference);
        return difference.empty();
    }
    // True when `log` holds the protocol's commands; else a failure named `what`.
    bool Expected(const std::string& what, const CommandLog& log, const Expectation& expected)
    {
        const std::string difference = MatchExpected(log, expected);
        if (!difference.empty())
            Fail(what + " against the protocol: " + difference);
        return difference.empty();
    }

private:
    std::string m_work;
    std::map<std::string, Result> m_results;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_known;
};

bool Verdict::ReadResults()
{
    std::ifstream file(Path("results.txt"));
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string name;
        Result r;
        if (words >> name >> r.rc >> r.seconds)
            m_results[name] = r;
    }
    return !m_results.empty();
}

template <typename Commands>
Commands WithoutLook(const Commands& log)
{
    return log.size() < LOOK_COMMANDS ? Commands{} : Commands(log.begin() + LOOK_COMMANDS, log.end());
}

CommandLog Prefix(const CommandLog& log, size_t n) { return CommandLog(log.begin(), log.begin() + std::min(n, log.size())); }

const char* Mark(bool ok) { return ok ? "=" : "differs"; }

void Row(const std::string& job, const Result& r, const std::string& record, size_t commands, const char* virtualSide,
         const char* protocol, const std::string& note)
{
    std::printf("%-18s %4d  %-10s %8zu  %-8s %-8s %8s s  %s\n", job.c_str(), r.rc, record.c_str(), commands,
                virtualSide, protocol, r.seconds.c_str(), note.c_str());
}

// Every record of a job that must succeed says so.
// The job's records: `jobs` of jobs, all succeeded, and `refused` of drives passed over
// because no Tolva chip answered there (the plain stick that --all must pass over).
std::string Succeeded(Verdict& v, const std::string& job, size_t jobs, size_t refused = 0)
{
    std::vector<JobRecord> records;
    size_t passedOver = 0;
    for (JobRecord& r : ReadRecords(v.Path(job + ".json"))) {
        if (r.job.empty() && r.outcome == "refused")
            ++passedOver;
        else
            records.push_back(std::move(r));
    }
    if (passedOver != refused)
        v.Fail(job + ": " + std::to_string(passedOver) + " records of drives passed over as refused, not " +
               std::to_string(refused));
    if (records.size() != jobs)
        v.Fail(job + ": " + std::to_string(records.size()) + " job records, not " + std::to_string(jobs));
    for (const JobRecord& r : records) {
        if (r.outcome != "succeeded")
            v.Fail(job + ": its " + r.job + " job " + (r.outcome.empty() ? "has no outcome" : r.outcome) + " (" +
                   r.reason + ")");
    }
    return records.empty() ? "none" : records.back().outcome;
}

void ExitCode(Verdict& v, const std::string& job, int want)
{
    const int rc = v.ResultOf(job).rc;
    if (rc == TIMED_OUT)
        v.Fail(job + ": still running after its time limit: it hung");
    else if (rc != want)
        v.Fail(job + ": exit code " + std::to_string(rc) + ", not " + std::to_string(want) + " (see " + job + ".out)");
}

// A job that must succeed, its gadget's log equal to the virtual device's `virtualLog`
// and to the protocol's commands.
void CompareJob(Verdict& v, const std::string& job, const std::string& gadgetLog, const std::string& virtualLog,
                const Expectation& expected, size_t records)
{
    ExitCode(v, job, 0);
    const std::string outcome = Succeeded(v, job, records);
    const CommandLog gadget = v.Log(gadgetLog);
    const CommandLog virt = v.Log(virtualLog);
    const bool same = v.Same(job, gadget, virt, "gadget", "virtual");
    const bool real = v.Expected(job + " (gadget)", gadget, expected);
    v.Expected(job + " (virtual device)", virt, expected);
    Row(job, v.ResultOf(job), outcome, gadget.size(), Mark(same), Mark(real), "");
}

// `folder`: where the uploads landed, "" for WORK itself.
void CompareUploads(Verdict& v, const std::string& folder)
{
    const std::pair<const char*, const char*> uploads[] = {{"up-main-1.img", "mbr.img"},
                                                           {"up-main-2.img", "system2.img"},
                                                           {"up-reload-1.img", "mbr.img"},
                                                           {"up-reload-2.img", "system2.img"}};
    for (const auto& [upload, image] : uploads) {
        if (ReadFile(v.Path(folder + upload)) != ReadFile(v.Path(image)))
            v.Fail("upload " + folder + upload + " differs from " + image);
    }
}

bool Contains(const std::string& path, const std::string& text)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The fault's job failed as the table says: exit code 1, its record's reason, and the
// commands of the protocol up to the fault, the faulted one, and what the failing step
// sends after it, nothing more.
void JudgeFault(Verdict& v, const TierFiles& files, const FaultRow& fault, const std::string& path = "")
{
    const std::string job = path + "fault-" + fault.kind;
    const std::map<std::string, std::string> asserted = ReasonFor(fault, !path.empty());
    ExitCode(v, job, 1);
    const std::vector<JobRecord> records = ReadRecords(v.Path(job + ".json"));
    std::string reason = records.empty() ? "no record" : "";
    if (records.empty())
        v.Fail(job + ": no job record (see " + job + ".out)");
    for (const auto& [name, value] : asserted) {
        if (records.empty())
            break;
        const std::string wrong = CheckReason(records.back(), name, value);
        if (!wrong.empty())
            v.Fail(job + ": the record's " + wrong);
        reason += (reason.empty() ? "" : " ") + name + "=" + value + (wrong.empty() ? "" : "(!)");
    }
    if (fault.gone && !Contains(v.Path(job + ".trace"), "-> vanished"))
        v.Fail(job + ": the gadget's trace does not show it leaving the bus at its fault");
    const Expectation plain = PlainWrite(files, fault.job == "long");
    const CommandLog gadget = v.Log(job + ".gadget.log");
    // The virtual device's run of the fault is one for both paths.
    const CommandLog virt = v.Log("virtual/fault-" + fault.kind + ".log");
    // A device gone from the bus receives nothing after its fault: its log is the
    // virtual device's up to the faulted command, where the virtual device, still
    // there, goes on with the failing step's end.
    const CommandLog virtualSeen = fault.gone ? Prefix(virt, fault.at - LOOK_COMMANDS) : virt;
    const bool same = v.Same(job, WithoutLook(gadget), virtualSeen, "gadget", "virtual");
    const bool real = v.Expected(job + " (gadget)", gadget, WithFailure(plain, fault.at, fault.gone));
    v.Expected(job + " (virtual device)", virt, WithoutLook(WithFailure(plain, fault.at, false)));
    Row(job, v.ResultOf(job), records.empty() ? "none" : records.back().outcome, gadget.size(), Mark(same),
        Mark(real), reason);
}

// A plain write on a chip of its own beside other chips: the chosen one's commands are
// a plain write's, and each other chip received no command at all.
void JudgeChips(Verdict& v, const std::string& job, const std::vector<std::string>& written,
                const std::vector<std::string>& untouched, const Expectation& expected, size_t records,
                size_t refused)
{
    ExitCode(v, job, 0);
    const std::string outcome = Succeeded(v, job, records, refused);
    const CommandLog plain = v.Log("virtual/short.log");
    bool same = true, real = true;
    size_t commands = 0;
    for (const std::string& chip : written) {
        const CommandLog log = v.Log(chip + ".gadget.log");
        commands += log.size();
        same = v.Same(job + ": " + chip, log, plain, "gadget", "virtual plain write") && same;
        real = v.Expected(job + ": " + chip, log, expected) && real;
    }
    std::string note;
    for (const std::string& chip : untouched) {
        // A chip not chosen receives nothing: the tool looks at the chosen drive alone.
        const CommandLog log = v.Log(chip + ".gadget.log");
        if (log.empty()) {
            note = "other chip: nothing received";
        } else {
            v.Fail(job + ": " + chip + " was not chosen and received " + std::to_string(log.size()) +
                   " commands, the first " + Describe(log.front()));
        }
    }
    Row(job, v.ResultOf(job), outcome, commands, Mark(same), Mark(real), note);
}

// The device back on the bus later than the search waits: the boot loader's step, then
// "USB device open failed." in the writer's step. The virtual station cannot keep a
// device away that long: only the protocol's commands are compared.
void JudgeLate(Verdict& v, const TierFiles& files, const std::string& job)
{
    ExitCode(v, job, 1);
    const std::vector<JobRecord> records = ReadRecords(v.Path(job + ".json"));
    std::string reason;
    if (records.empty())
        v.Fail(job + ": no job record (see " + job + ".out)");
    else {
        for (const auto& [name, value] : std::map<std::string, std::string>{
                 {"outcome", "failed"}, {"step", "1"}, {"text", "USB_device_open_failed."}}) {
            const std::string wrong = CheckReason(records.back(), name, value);
            if (!wrong.empty())
                v.Fail(job + ": the record's " + wrong);
        }
        reason = records.back().reason;
    }
    const CommandLog gadget = v.Log(job + ".gadget.log");
    const bool real = v.Expected(job + " (gadget)", gadget, DeviceNeverBack(files));
    Row(job, v.ResultOf(job), records.empty() ? "none" : records.back().outcome, gadget.size(), "-", Mark(real),
        reason);
}

// `image` lies on the stick's bytes `readback` at `offset`.
bool OnStick(const std::vector<uint8_t>& readback, const std::vector<uint8_t>& image, size_t offset)
{
    return readback.size() >= offset + image.size() &&
           std::equal(image.begin(), image.end(), readback.begin() + static_cast<long>(offset));
}

// The removable-disk job's three images, back to back, as Linux read the stick.
void JudgeDisk(Verdict& v, const std::string& job, const std::string& readbackName, const std::string& note)
{
    ExitCode(v, job, 0);
    const std::string outcome = Succeeded(v, job, 1);
    const auto one = ReadFile(v.Path("disk-1.img")), two = ReadFile(v.Path("disk-2.img")),
               three = ReadFile(v.Path("disk-3.img"));
    const auto readback = ReadFile(v.Path(readbackName));
    if (!one || !two || !three || !readback) {
        v.Fail(job + ": its images or " + readbackName + " are missing");
        return;
    }
    if (!OnStick(*readback, *one, 0) || !OnStick(*readback, *two, one->size()) ||
        !OnStick(*readback, *three, one->size() + two->size()))
        v.Fail(job + ": the images are not on the stick as written (" + readbackName + ")");
    Row(job, v.ResultOf(job), outcome, 0, "-", "-", note);
}

// The stick beyond 2 TiB: the kernel asked its size with READ CAPACITY (16) and wrote
// with WRITE (16), as the gadget's trace shows.
std::string SixteenByteCommands(Verdict& v, const std::string& job, const std::string& trace)
{
    std::ifstream file(v.Path(trace));
    size_t rc16 = 0, write16 = 0, write10 = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string when, what, code;
        if (!(words >> when >> what >> code) || what != "cbw")
            continue;
        rc16 += code == "9e";
        write16 += code == "8a";
        write10 += code == "2a";
    }
    if (rc16 == 0 || write16 == 0)
        v.Fail(job + ": the kernel sent " + std::to_string(rc16) + " READ CAPACITY (16) and " +
               std::to_string(write16) + " WRITE (16); a disk beyond 2 TiB needs both (" + trace + ")");
    if (write10 != 0)
        v.Fail(job + ": " + std::to_string(write10) + " WRITE (10) to a disk beyond 2 TiB");
    return std::to_string(rc16) + " READ CAPACITY (16), " + std::to_string(write16) + " WRITE (16)";
}

std::optional<Baseline> Turns(Verdict& v, const std::string& tool, const std::string& loop)
{
    const std::optional<Trace> job = ReadTrace(v.Path(tool));
    const std::optional<Trace> bare = ReadTrace(v.Path(loop));
    const std::optional<Baseline> b = job && bare ? TurnBaseline(*job, *bare) : std::nullopt;
    if (!b)
        v.Fail("baseline: no turn of the main job and the bare loop was timed (" + tool + ", " + loop + ")");
    return b;
}

// The native tool's speed against the bare loop's: the target, told when a run falls
// short of it, and the floor that fails the tier. Both sides run in turns in an emulated
// guest whose clock makes one run's median wander by a tenth and more (0.83 to 1.08 over
// runs of the same code, the lower one with other work on the machine): a run below the
// target is reported, and only a speed no such wandering reaches (a wait or a system call
// storm per command) fails the tier.
constexpr double kNativeTarget = 0.95;
constexpr double kNativeFloor = 0.70;
// The Wine path's time over the bare loop's below which the tier fails (see below).
constexpr double kWineFloor = 0.85;

void JudgeBaseline(Verdict& v)
{
    if (const std::optional<Baseline> b = Turns(v, "main.trace", "native.trace")) {
        std::printf("baseline: %zu turn pairs; per command Wine %.0f us, native %.0f us; ratio %.2f "
                    "(quartiles %.2f-%.2f, range %.2f-%.2f)\n",
                    b->pairs, b->wine, b->native, b->ratio, b->q1, b->q3, b->low, b->high);
        // Wine's own cost is a tenth or less of a command, within what one run's median
        // wanders: only a Wine path clearly faster than the bare loop means the tier
        // measures something else than the path.
        if (b->ratio < kWineFloor)
            v.Fail("baseline: the native loop was slower than the Wine path (ratio " + std::to_string(b->ratio) +
                   "): the tier measures something else than the path");
        else if (b->ratio < 1.0)
            std::printf("baseline: the Wine path came out faster than the bare loop in this run\n");
    }
    // The ratio is the tool's time over the loop's: its speed is the inverse.
    if (const std::optional<Baseline> b = Turns(v, "native-main.trace", "native-loop.trace")) {
        std::printf("native tool: %zu turn pairs; per command tool %.0f us, bare loop %.0f us; speed %.3f of the "
                    "loop's (quartiles %.3f-%.3f, range %.3f-%.3f)\n",
                    b->pairs, b->wine, b->native, 1 / b->ratio, 1 / b->q3, 1 / b->q1, 1 / b->high, 1 / b->low);
        const double speed = 1 / b->ratio;
        if (speed < kNativeFloor)
            v.Fail("baseline: the native tool runs at " + std::to_string(speed) +
                   " of the bare loop's speed, below " + std::to_string(kNativeFloor));
        else if (speed < kNativeTarget)
            std::printf("native tool: below the target %.2f of the loop's speed in this run\n", kNativeTarget);
    }
}

// The native tool's run of `job` beside the Wine path's: the same commands reached the
// chip (`logs`: the gadget logs of each, in pairs), and the records tell the same.
void SameAsWine(Verdict& v, const std::string& job, const std::vector<std::pair<std::string, std::string>>& logs,
                const std::set<std::string>& fields = AllRecordFields(), bool deviceGone = false)
{
    const std::string native = "native-" + job;
    for (const auto& [wine, nativeLog] : logs) {
        const CommandLog a = v.Log(wine + ".gadget.log"), b = v.Log(nativeLog + ".gadget.log");
        // A device gone from the bus: what reached it before it left is the same.
        const CommandLog bSeen = deviceGone ? Prefix(b, a.size()) : b;
        v.Same(native + " beside " + job, a, bSeen, "Wine path", "native tool");
    }
    const std::string difference =
        RecordsDifference(ReadRecords(v.Path(job + ".json")), ReadRecords(v.Path(native + ".json")), fields);
    if (!difference.empty())
        v.Fail(native + " beside " + job + ": " + difference);
}

// The fields of a fault's record that both paths must carry alike: the outcome, the step
// and the text always, and what the table asserts of both (a device gone: its step
// alone; a field with a native value of its own is each path's own check).
std::set<std::string> SharedReason(const FaultRow& fault)
{
    std::set<std::string> fields = {"outcome", "step"};
    if (fault.gone)
        return fields;
    fields.insert("text");
    for (const auto& [name, value] : fault.reason)
        if (!fault.nativeReason.count(name))
            fields.insert(name);
    return fields;
}

// Bad input of the native tool on the real stack: refused with exit code 2 by a line that
// names it, the plain stick's bytes as they were.
void JudgeRefusals(Verdict& v)
{
    const std::pair<const char*, const char*> refusals[] = {
        {"native-not-tolva", "is not a Tolva device"}, {"native-no-device", "--drive 99-9 has no Tolva device"}};
    for (const auto& [job, says] : refusals) {
        ExitCode(v, job, 2);
        if (!Contains(v.Path(std::string(job) + ".out"), says))
            v.Fail(std::string(job) + ": its line does not say \"" + says + "\" (see " + job + ".out)");
        Row(job, v.ResultOf(job), "none", 0, "-", "-", says);
    }
    // A user who may not open the chip's node: refused by the node's name, the chip sent
    // nothing, and the list says why the chip is missing from it.
    ExitCode(v, "native-permission", 2);
    if (!Contains(v.Path("native-permission.out"), "cannot open /dev/sg"))
        v.Fail("native-permission: its line does not name the node it cannot open (see native-permission.out)");
    if (!Contains(v.Path("native-permission-devices.out"), "(cannot open /dev/sg"))
        v.Fail("native-permission: devices does not say which node it cannot open (native-permission-devices.out)");
    const CommandLog untouched = v.Log("native-permission.gadget.log");
    if (!untouched.empty())
        v.Fail("native-permission: the chip received " + std::to_string(untouched.size()) + " commands");
    Row("native-permission", v.ResultOf("native-permission"), "none", untouched.size(), "-", "-",
        "cannot open /dev/sg...");
    const auto before = ReadFile(v.Path("native-refusal-before.img"));
    const auto after = ReadFile(v.Path("native-refusal-after.img"));
    if (!before || !after || before->empty() || *before != *after)
        v.Fail("native refusals: the plain stick's bytes changed, or were not read (native-refusal-*.img)");
}

// The native jobs, judged as the Wine path's are, and each beside its Wine twin.
void JudgeNative(Verdict& v, const TierFiles& files, const std::vector<FaultRow>& faults)
{
    CompareJob(v, "native-main", "native-main.gadget.log", "virtual/main.log", MainJob(files), 3);
    SameAsWine(v, "main", {{"main", "native-main"}});
    CompareJob(v, "native-reload", "native-reload.gadget.log", "virtual/reload.log", ReloadJob(files), 1);
    SameAsWine(v, "reload", {{"reload", "native-reload"}});
    CompareUploads(v, "in-native-main/");
    CompareJob(v, "native-modal", "native-modal.gadget.log", "virtual/short.log", PlainWrite(files, false), 1);
    SameAsWine(v, "modal", {{"modal", "native-modal"}});
    JudgeChips(v, "native-all", {"native-all-1", "native-all-2"}, {}, PlainWrite(files, false), 2, 1);
    SameAsWine(v, "all", {{"all-e", "native-all-1"}, {"all-2", "native-all-2"}});
    JudgeChips(v, "native-drive", {"native-drive-chosen"}, {"native-drive-other"}, PlainWrite(files, false), 1, 0);
    SameAsWine(v, "drive", {{"drive-chosen", "native-drive-chosen"}});
    JudgeLate(v, files, "native-late");
    SameAsWine(v, "late", {{"late", "native-late"}});
    for (const FaultRow& fault : faults) {
        JudgeFault(v, files, fault, "native-");
        SameAsWine(v, "fault-" + fault.kind, {{"fault-" + fault.kind, "native-fault-" + fault.kind}},
                   SharedReason(fault), fault.gone);
    }
    JudgeDisk(v, "native-disk", "native-disk-readback.img", "");
    JudgeDisk(v, "native-disk-big", "native-disk-big-readback.img", SixteenByteCommands(v, "native-disk-big", "big.trace"));
    ExitCode(v, "native-devices", 0);
    JudgeRefusals(v);
}

void JudgeGuest(Verdict& v, int guestRc)
{
    std::ifstream problems(v.Path("problems.txt"));
    for (std::string line; std::getline(problems, line);)
        v.Fail("guest: " + line);
    if (guestRc != 0)
        v.Fail("the guest suite ended with " + std::to_string(guestRc) + " (see suite.out, console.log)");
    if (!v.ReadResults())
        v.Fail("the guest left no results (results.txt)");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: tier-verdict WORK FAULTS GUEST_RC SECONDS\n");
        return 2;
    }
    Verdict v(argv[1]);
    JudgeGuest(v, std::atoi(argv[3]));
    std::string error;
    const std::vector<FaultRow> faults = ReadFaultTable(argv[2], error);
    if (faults.empty())
        v.Fail("fault table: " + error);
    const std::optional<TierFiles> files = ReadTierFiles(argv[1]);
    if (!files) {
        v.Fail("the tier's files (boot.bin, writer.bin, mbr.img, system2.img, long.img) are missing");
        v.PrintFailures();
        return 1;
    }
    std::printf("%-18s %4s  %-10s %8s  %-8s %-8s %10s  %s\n", "job", "exit", "record", "commands", "virtual",
                "protocol", "time", "reason asserted / notes");
    CompareJob(v, "main", "main.gadget.log", "virtual/main.log", MainJob(*files), 3);
    CompareJob(v, "reload", "reload.gadget.log", "virtual/reload.log", ReloadJob(*files), 1);
    CompareUploads(v, "");
    CompareJob(v, "modal", "modal.gadget.log", "virtual/short.log", PlainWrite(*files, false), 1);
    // --all passes over the plain stick, which refuses the probe, and says so in a record.
    JudgeChips(v, "all", {"all-e", "all-2"}, {}, PlainWrite(*files, false), 2, 1);
    JudgeChips(v, "drive", {"drive-chosen"}, {"drive-other"}, PlainWrite(*files, false), 1, 0);
    JudgeLate(v, *files, "late");
    for (const FaultRow& fault : faults)
        JudgeFault(v, *files, fault);
    JudgeDisk(v, "disk", "disk-readback.img", "");
    JudgeDisk(v, "disk-big", "disk-big-readback.img", SixteenByteCommands(v, "disk-big", "big.trace"));
    JudgeNative(v, *files, faults);
    JudgeBaseline(v);
    std::printf("tier: %s s; logs in %s (kernel.log is the guest's kernel log)\n", argv[4], argv[1]);
    v.PrintFailures();
    std::printf(v.failures() ? "usb tier: %d failure(s)\n" : "usb tier: passed\n", v.failures());
    return v.failures() ? 1 : 0;
}
