// --all on Windows: the devices present by drive letter, those that another run drives and
// the USB drives that do not answer the probe passed over, named in the first line and
// recorded, and the rest run at once by the fleet (fleet.h), one worker process each.
#pragma once
#include <string>
#include <vector>

#include "progress_view.h"
#include "tool_session.h"

// `args` are the tool's own arguments; `letters` the devices present.
int RunAll(ToolSession& session, const std::vector<std::string>& args, const std::string& letters, ProgressForm form);
