// --loop: a production line's station. Waits for a device to arrive, runs the plan on
// it, says pass or fail in one line to be read from across the room, waits for the
// device to leave, and starts over, with running counts. The first Ctrl+C ends the loop
// after the current device; a second stops the running job at once.
#pragma once
#include <vector>

#include "job_plan.h"
#include "progress_view.h"
#include "tool_session.h"

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view);
