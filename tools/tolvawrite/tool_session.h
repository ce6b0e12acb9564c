// What one run of the tool holds while it meets its devices: the command line, the
// loaded DLL, the window that receives its status messages, the virtual station of a
// dry run, and what the records name (versions, drive).
#pragma once
#include <memory>
#include <string>

#include "command_line.h"
#include "dll_job_host.h"
#include "job_record.h"
#include "status_window.h"
#include "virtual_station.h"
#include "writer_dll.h"

struct ToolSession {
    explicit ToolSession(const CommandLine& commandLine) : line(commandLine) {}
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // One look at the bus, at `drive` alone or (0) at every drive: the letters of the
    // devices present, in drive order (a scripted station moves on by one poll first);
    // empty with `error` set when the DLL cannot look. A drive that another run holds is
    // counted without a probe: its device is being written, and is sent nothing.
    std::string Present(char drive, std::string& error);
    // The drives C: to Z: that have a USB volume now (a scripted station moves on by one
    // poll first). Nothing is sent to any device: a device that another run drives is not
    // disturbed by this look.
    std::string Volumes();
    // Which of `volumes` hold a Tolva device that answers the probe. Only those drives are
    // probed: leave out the ones that other runs, or other sockets, drive.
    std::string Probe(const std::string& volumes, std::string& error);
    // Holds the DLL's device search to `letter` (0: every drive); false while a job runs.
    bool Select(char letter);
    // The lock file of a virtual device on `letter`; empty for a real drive (a named lock).
    std::string LockPath(char letter) const { return station ? station->LockPath(letter) : ""; }

    // Where a job held to `letter` looks for its device: "on E:", or "on any drive" (0).
    static std::string WhereOn(char letter);

    // Appends the --json line of a device that no job ran on (passed over, not started);
    // false, with `recordFailed` set and the reason said, when the record is missing.
    bool RecordDevice(char letter, const std::string& outcome, const std::string& reason);

    const CommandLine& line;
    std::string folder;  // of the tool and the DLL, with its trailing backslash
    WriterDll dll;
    StatusWindow window;
    DllJobHost host{dll, window, nullptr};
    std::unique_ptr<VirtualStation> station;  // --virtual only
    RecordContext record;
    bool recordFailed = false;  // a record of this run is missing: the run cannot pass
};
