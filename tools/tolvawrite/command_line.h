// The command line: run options, then one or more jobs, each a command word followed by
// its options. Nothing here touches a file: the job plan checks them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "job_request.h"
#include "progress_view.h"

// How the plan meets the devices: the one the DLL finds (or --drive names), every
// device present at once (--all), or one device after another (--loop).
enum class RunShape { One, All, Loop };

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
    char drive = 0;             // --drive E:
    RunShape shape = RunShape::One;
    uint32_t loopCount = 0;     // --count N with --loop: stop after N devices; 0 for no end
    std::string jsonFile;       // --json FILE
    uint32_t waitSeconds = 0;   // --wait SECONDS: how long to wait for a device before a job
    bool worker = false;        // --worker: one device of a several-device run, for its parent
    // --copy-of COPY ORIGINAL: a worker reads COPY in place of the user's ORIGINAL; the
    // records name the original.
    std::vector<std::pair<std::string, std::string>> copies;
};

struct CommandLine {
    RunOptions options;
    std::vector<JobRequest> jobs;
    std::string error;  // empty when the line is sound
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
