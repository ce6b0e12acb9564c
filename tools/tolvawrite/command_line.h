// The command line: run options, then one or more jobs, each a command word followed by
// its options. Nothing here touches a file: the job plan checks them.
#pragma once
#include <string>
#include <vector>

#include "job_request.h"
#include "progress_view.h"

// How the plan meets the devices: the one device found (or --drive names), every
// device present at once (--all), one device after another (--loop), or a loop on every
// socket at once (--loop --all, a line of sockets).
enum class RunShape { One, All, Loop, Line };

struct RunOptions {
    bool modal = false;
    bool answerBoxes = false;   // --yes: answer the DLL's message boxes in a modal run too
    bool help = false;
    std::string virtualDir;     // --virtual DIR: a dry run on the virtual device
    bool unplugged = false;     // --unplugged: the virtual device is not on the bus
    std::string commandLog;     // --command-log FILE: the virtual device's commands as text
    bool usbProperty = false;   // --usb-property: answer the bus-type query Wine lacks
    ProgressForm progress = ProgressForm::Auto;
    bool version = false;
    bool listDevices = false;   // the command word "devices"
    bool listDisks = false;     // the command word "disks"
    char drive = 0;             // --drive E: (Windows)
    std::string device;         // --drive PORT or NODE (Linux): "2-1.3", "/dev/sdb", "/dev/sg2"
    RunShape shape = RunShape::One;
    uint32_t loopCount = 0;     // --count N with --loop: stop after N devices; 0 for no end
    std::string jsonFile;       // --json FILE
    uint32_t waitSeconds = 0;   // --wait SECONDS: how long to wait for a device before a job
    uint32_t jobs = 0;          // --jobs N with --all: at most N devices at once; 0 for no cap
    uint32_t timeoutSeconds = 0;  // --timeout SECONDS: a device's plan that runs longer fails
    std::string logDir;         // --log-dir DIR: each device's output in a file of its own
    // --station, --operator, --batch: who and where, copied into every record.
    std::string station, operatorName, batch;
    bool worker = false;        // --worker: one device of a several-device run, for its parent
    std::string runId;          // --run-id ID: a worker's records carry its parent's run id
    uint32_t arrival = 0;       // --arrival N: a worker of a virtual line drives its Nth arrival
};

struct CommandLine {
    RunOptions options;
    std::vector<JobRequest> jobs;
    std::string error;  // empty when the line is sound
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// --drive VALUE into `options`, as this platform names a device; empty, else the line
// that refuses it (drive_value_win.cpp, linux/drive_value.cpp).
std::string TakeDriveValue(const std::string& value, RunOptions& options);
