// --loop on Linux: the station's loop (station_loop.h) on devices by USB port path, the
// one --drive names or any.
#pragma once
#include <string>
#include <vector>

#include "job_plan.h"
#include "native_session.h"
#include "progress_view.h"

int RunPortLoop(NativeSession& session, const std::vector<JobPlan>& plans, ProgressView& view, const std::string& port);
