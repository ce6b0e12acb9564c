// --all: the plan on every device present, at once, one worker process per device (this
// program again, with --worker --drive X:). Each worker drives its device alone through
// its own copy of the DLL and prints its events for this parent (worker_protocol.h);
// the parent draws one live line per device, stops every worker on Ctrl+C (by closing
// its input), and ends with a summary per device and the run's total throughput.
#pragma once
#include <string>
#include <vector>

#include "progress_view.h"

// `args` are the tool's own arguments; `letters` the devices to run on.
int RunAll(const std::vector<std::string>& args, const std::string& letters, ProgressForm form);
