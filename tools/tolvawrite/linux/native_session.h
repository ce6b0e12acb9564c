// What one run of the native tool holds while it meets its devices: the command line, the
// library's job host, what the records name, and the device choice by USB port.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "device_ports.h"
#include "job_record.h"
#include "library_job_host.h"
#include "usb_ports.h"
#include "virtual_station.h"

struct NativeSession {
    explicit NativeSession(const CommandLine& commandLine) : line(commandLine) {}
    NativeSession(const NativeSession&) = delete;
    NativeSession& operator=(const NativeSession&) = delete;

    // One look at the devices: on `port` alone, or (empty) on every port. A port that
    // another run holds is listed without a probe: its device is being written, and is
    // sent nothing. Empty with `error` set when the library cannot look now.
    std::vector<PortDevice> Present(const std::string& port, std::string& error);
    // Holds the library's device search to `device`'s port, and names it in the records;
    // false when the library refuses.
    bool Select(const PortDevice& device);

    // Appends the --json line of a device that no job ran on (passed over, not started);
    // false, with `recordFailed` set and the reason said, when the record is missing.
    bool RecordDevice(const PortDevice& device, const std::string& outcome, const std::string& reason);

    const CommandLine& line;
    std::string folder;  // of the tool, with its trailing slash
    std::unique_ptr<VirtualStation> station;  // --virtual only
    SystemView view;          // where the look at the devices reads: the system's, or the station's
    std::string lockFolder;   // where the devices' locks are: empty for the system's folder
    LibraryJobHost host;
    RecordContext record;
    bool recordFailed = false;  // a record of this run is missing: the run cannot pass
    // The devices of the last look that another run held, by port (never probed).
    std::vector<PortDevice> held;
};

// What the records name of a device: its disk node, its port and its USB serial.
void NameInRecord(RecordContext& record, const PortDevice& device);
