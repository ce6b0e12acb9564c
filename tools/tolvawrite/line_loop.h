// --loop: a production line's station. Waits for a device to arrive, runs the plan on
// it, says pass or fail in one line to be read from across the room, waits for the
// device to leave, and starts over, with running counts. The first Ctrl+C ends the loop
// after the current device (or its wait); a second stops the running job at once.
#pragma once
#include <string>
#include <vector>

#include "job_plan.h"
#include "progress_view.h"
#include "tool_session.h"

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view);

// The one line a person reads from across the room, with the running counts.
std::string BigLine(char letter, bool passed, unsigned passes, unsigned failures, const std::string& why);
