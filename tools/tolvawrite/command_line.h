// The command line: run options, then one or more jobs, each a command word followed by
// its options. Nothing here touches a file: the job plan checks them.
#pragma once
#include <string>
#include <vector>

#include "job_request.h"

enum class ProgressForm { Auto, InPlace, Lines };

struct RunOptions {
    bool modal = false;
    bool answerBoxes = false;   // --yes: answer the DLL's message boxes in a modal run too
    bool help = false;
    std::string virtualDir;     // --virtual DIR: a dry run on the virtual device
    bool unplugged = false;     // --unplugged: the virtual device is not on the bus
    std::string commandLog;     // --command-log FILE: the virtual device's commands as text
    bool usbProperty = false;   // --usb-property: answer the bus-type query Wine lacks
    ProgressForm progress = ProgressForm::Auto;
};

struct CommandLine {
    RunOptions options;
    std::vector<JobRequest> jobs;
    std::string error;  // empty when the line is sound
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);
