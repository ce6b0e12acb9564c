// tolva-gadget: a USB mass-storage device answered by this program through FunctionFS.
// As a Tolva chip it serves the vendor commands through the Tolva model and, after the
// command that starts its program, leaves the bus and comes back; as a plain disk it
// serves a file and refuses the vendor commands, as any USB stick does.
//
//   tolva-gadget --ffs DIR --udc-file FILE --udc NAME (--tolva FOLDER | --plain FILE)
//                [--sectors N] [--log FILE] [--trace FILE] [--away-ms N] [--erase-polls N]
//                [--fault KIND:N | --fault refuse-area] [--turns GIVE:TAKE:N]
//
// Faults hit the Nth vendor command: check (CHECK CONDITION before the data phase,
// ILLEGAL REQUEST), hwerror (the same with HARDWARE ERROR, and every resend of the
// command too), late-check (its data moved, then CHECK CONDITION, MEDIUM ERROR, the
// command not carried out), stall (the data endpoint stalls, then a phase error), vanish
// (off the bus for good), silent (no answer at all). refuse-area is a chip of another
// kind: it answers the probe and refuses every area selection as an unknown command.
// A faulted command goes into the command log as one the device refused.
//
// --turns: after every N vendor commands the gadget hands a turn to another program
// through the named pipes GIVE and TAKE (bulk_only.h), so that both are timed in the
// same stretch of time.
//
// The configfs gadget with its FunctionFS function is made beforehand; the program
// writes the descriptors, binds the gadget to the UDC and serves until SIGTERM, when it
// keeps the model's state in its folder and leaves the bus.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bulk_only.h"
#include "bus.h"
#include "function_fs.h"
#include "scsi_disk.h"
#include "tolva_lun.h"

namespace {

struct Options {
    std::string ffs, udcFile, udc, tolva, plain, log, trace;
    uint64_t sectors = 8192;
    std::string give, take;
    unsigned turnEvery = 0;
    int awayMs = 500;
    int erasePolls = 0;  // as the virtual device of the host tool
    Fault fault;
};

int Usage(const char* why)
{
    std::fprintf(stderr, "tolva-gadget: %s\n", why);
    return 2;
}

constexpr uint8_t CMD_SELECT_AREA = 0x62;

bool ParseFault(const std::string& text, Fault& fault)
{
    if (text == "refuse-area") {
        fault.kind = FaultKind::CheckCondition;
        fault.opcode = CMD_SELECT_AREA;
        fault.sense = SENSE_INVALID_OPCODE;
        return true;
    }
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    fault.command = static_cast<unsigned>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
    if (kind == "check") {
        fault.kind = FaultKind::CheckCondition;
    } else if (kind == "hwerror") {
        fault.kind = FaultKind::CheckCondition;
        fault.sense = SENSE_HARDWARE_ERROR;
        fault.persistent = true;
    } else if (kind == "late-check") {
        fault.kind = FaultKind::LateCheck;
        fault.sense = SENSE_WRITE_ERROR;
    } else if (kind == "stall") {
        fault.kind = FaultKind::Stall;
    } else if (kind == "vanish") {
        fault.kind = FaultKind::Vanish;
    } else if (kind == "silent") {
        fault.kind = FaultKind::Silent;
    } else {
        return false;
    }
    return fault.command > 0;
}

// GIVE:TAKE:N
bool ParseTurns(const std::string& text, Options& o)
{
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    o.give = text.substr(0, first);
    o.take = text.substr(first + 1, second - first - 1);
    o.turnEvery = static_cast<unsigned>(std::strtoul(text.c_str() + second + 1, nullptr, 10));
    return !o.give.empty() && !o.take.empty() && o.turnEvery > 0;
}

const char* Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc)
            return "every option takes a value";
        const std::string value = argv[++i];
        if (word == "--ffs")
            o.ffs = value;
        else if (word == "--udc-file")
            o.udcFile = value;
        else if (word == "--udc")
            o.udc = value;
        else if (word == "--tolva")
            o.tolva = value;
        else if (word == "--plain")
            o.plain = value;
        else if (word == "--log")
            o.log = value;
        else if (word == "--trace")
            o.trace = value;
        else if (word == "--sectors")
            o.sectors = std::strtoull(value.c_str(), nullptr, 0);
        else if (word == "--away-ms")
            o.awayMs = std::atoi(value.c_str());
        else if (word == "--erase-polls")
            o.erasePolls = std::atoi(value.c_str());
        else if (word == "--fault") {
            if (!ParseFault(value, o.fault))
                return "--fault takes check, hwerror, late-check, stall, vanish or silent, a colon and a "
                       "number, or refuse-area";
        } else if (word == "--turns") {
            if (!ParseTurns(value, o))
                return "--turns takes GIVE:TAKE:N";
        } else
            return "unknown option";
    }
    if (o.ffs.empty() || o.udcFile.empty() || o.udc.empty() || o.tolva.empty() == o.plain.empty() || o.sectors == 0)
        return "needs --ffs, --udc-file, --udc and one of --tolva or --plain";
    return nullptr;
}

void Pause(int ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (const char* problem = Parse(argc, argv, o))
        return Usage(problem);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the threads below inherit it
    signal(SIGPIPE, SIG_IGN);  // a turn's partner that has ended is seen by the write's result

    FILE* trace = o.trace.empty() ? nullptr : std::fopen(o.trace.c_str(), "w");
    std::unique_ptr<TolvaLun> tolva;
    if (!o.tolva.empty()) {
        tolva = std::make_unique<TolvaLun>(o.tolva, o.log, o.erasePolls);
        if (!tolva->ok())
            return Usage("cannot write the command log");
    }
    ScsiDisk disk(tolva ? "Tolva Loader" : "Plain Disk", o.plain, o.sectors);
    if (!disk.ok())
        return Usage("cannot open the disk file");
    if (tolva)
        disk.SetVendor(TolvaLun::VENDOR_OPCODE, [&](const ScsiCommand& c) { return tolva->Execute(c); });

    FunctionFs fs;
    if (std::string problem = fs.Open(o.ffs); !problem.empty())
        return Usage(problem.c_str());
    Bus bus(o.udcFile, o.udc);
    if (!bus.Bind())
        return Usage("cannot bind the gadget to the UDC");

    BulkOnly transport(fs, disk, TolvaLun::VENDOR_OPCODE, o.fault, trace);
    // The chip restarts into its program: the status of the start command reaches the
    // host first, then the device is away for a while and is found again.
    transport.SetAfterCommand([&] {
        if (!tolva || !tolva->Away())
            return true;
        Pause(20);
        bus.Unbind();
        Pause(o.awayMs);
        tolva->Back();
        bus.Bind();
        return true;
    });
    transport.SetVanish([&] { bus.Unbind(); });
    if (tolva)
        transport.SetFaulted([&](const uint8_t* cdb, bool in, uint32_t length) { tolva->LogRefused(cdb, in, length); });
    if (o.turnEvery)
        transport.SetTurns(o.give, o.take, o.turnEvery);
    std::thread serving([&] { transport.Serve(); });
    serving.detach();  // blocked on the endpoints until the process ends

    int signal = 0;
    sigwait(&stop, &signal);
    if (tolva)
        tolva->Save();
    bus.Unbind();
    if (trace)
        std::fclose(trace);
    std::_Exit(0);
}
