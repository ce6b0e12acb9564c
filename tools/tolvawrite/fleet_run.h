// --all: the plan on every device present, at once, one worker process per device (this
// program again, with --worker --drive X:), at most --jobs N of them at a time. Each
// worker drives its device alone through its own copy of the DLL and prints its events
// for this parent (worker_protocol.h); the parent draws one live line per device, stops
// every worker on Ctrl+C (by closing its input), and ends with a summary per device and
// the run's total throughput. Devices that another run drives, and USB drives that do
// not answer the probe, are passed over, named in the first line and recorded.
#pragma once
#include <string>
#include <vector>

#include "progress_view.h"
#include "tool_session.h"

// `args` are the tool's own arguments; `letters` the devices present.
int RunAll(ToolSession& session, const std::vector<std::string>& args, const std::string& letters, ProgressForm form);
