// --loop on Windows: the station's loop (station_loop.h) on devices by drive letter.
#pragma once
#include <string>
#include <vector>

#include "job_plan.h"
#include "progress_view.h"
#include "tool_session.h"

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view);

// The one line a person reads from across the room, of the device on `letter`.
std::string BigLine(char letter, bool passed, unsigned passes, unsigned failures, const std::string& why);
