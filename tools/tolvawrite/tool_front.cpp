#include "tool_front.h"

#include <cstdio>

#include "device_log.h"
#include "plan_run.h"
#include "record_file.h"

int BadArgument(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s (tolvawrite --help tells more)\n", message.c_str());
    return kExitBadArgument;
}

int BadChoice(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\n", message.c_str());
    return kExitBadArgument;
}

int CannotRun(const std::string& message)
{
    fprintf(stderr, "tolvawrite: %s\n", message.c_str());
    return kExitJobFailed;
}

std::string PlanAll(const CommandLine& line, const std::string& folder, std::vector<JobPlan>& plans)
{
    if (std::string problem = CheckJobOrder(line.jobs); !problem.empty())
        return problem;
    for (const JobRequest& request : line.jobs) {
        plans.emplace_back();
        if (std::string problem = PlanJob(request, folder, plans.back()); !problem.empty())
            return problem;
    }
    if (!line.options.virtualDir.empty())
        if (std::string problem = CheckVirtualFolder(line.options.virtualDir); !problem.empty())
            return problem;
    if (!line.options.logDir.empty())
        if (std::string problem = CheckLogDir(line.options.logDir); !problem.empty())
            return problem;
    if (!line.options.jsonFile.empty())
        return CheckRecordFile(line.options.jsonFile);
    return "";
}

ProgressForm FormFor(const RunOptions& options, bool toTerminal)
{
    if (options.worker)
        return ProgressForm::Worker;
    if (options.progress == ProgressForm::Auto)
        return toTerminal ? ProgressForm::InPlace : ProgressForm::Lines;
    return options.progress;
}
