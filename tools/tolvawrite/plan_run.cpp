#include "plan_run.h"

#include <cstdio>
#include <functional>

#include "job_record.h"
#include "stopwatch.h"
#include "worker_protocol.h"

namespace {

std::string Describe(const JobPlan& plan)
{
    std::string files;
    for (const PlannedFile& f : plan.files)
        files += (files.empty() ? "" : ", ") + f.label;
    return std::string(CommandName(plan.kind)) + " (" + files + ")";
}

uint64_t PlanBytes(const std::vector<JobPlan>& plans)
{
    uint64_t total = 0;
    for (const JobPlan& p : plans)
        total += p.TotalBytes();
    return total;
}

}  // namespace

std::string OutcomeLine(size_t index, const JobPlan& plan, const JobOutcome* outcome)
{
    char head[64];
    snprintf(head, sizeof head, "  %zu %-12s ", index + 1, CommandName(plan.kind));
    // A null outcome stands for a job that was never started.
    if (!outcome)
        return std::string(head) + "skipped";
    char times[32];
    snprintf(times, sizeof times, "%.2f s", outcome->seconds);
    const std::string moved = outcome->state + "  " + FormatBytes(outcome->bytes) + " in " + times + "  ";
    if (outcome->succeeded())
        return head + moved + FormatRate(outcome->bytes, outcome->seconds);
    return head + moved + Explain(*outcome);
}

std::string PlanResult::Failure(const std::vector<JobPlan>& plans) const
{
    for (size_t i = 0; i < outcomes.size() && i < plans.size(); ++i) {
        if (!outcomes[i].succeeded())
            return std::string(CommandName(plans[i].kind)) + " " + outcomes[i].state + ": " + Explain(outcomes[i]);
    }
    if (!recordProblem.empty())
        return "--json: " + recordProblem;
    return outcomes.size() < plans.size() ? "not every job ran" : "";
}

namespace {

// Appends one record; the first problem is kept and said, and fails the run. The line is
// made only for a record that is kept: it hashes every file of the job.
void Record(const RunOptions& options, ProgressView& view, PlanResult& result, const std::function<std::string()>& line)
{
    const std::string& file = options.jsonFile;
    if (file.empty() || !result.recordProblem.empty())
        return;
    result.recordProblem = AppendRecord(file, line());
    if (!result.recordProblem.empty())
        view.Message("  --json: " + result.recordProblem + ": the record is missing, the run fails");
}

std::string SkipReason(const PlanResult& result, bool cancelled)
{
    if (cancelled)
        return "the run was cancelled";
    if (!result.recordProblem.empty())
        return "the record of an earlier job could not be written";
    return "an earlier job did not succeed";
}

}  // namespace

PlanResult RunPlan(const PlanContext& context, const std::vector<JobPlan>& plans, ProgressView& view, JobGate& gate)
{
    const RunOptions& options = context.options;
    const Stopwatch planClock;
    const PlanDeadline deadline{options.timeoutSeconds ? &planClock : nullptr,
                                static_cast<double>(options.timeoutSeconds)};
    JobRunner runner(context.host, view, gate, context.where, deadline);
    view.StartPlan(PlanBytes(plans));
    PlanResult result;
    for (size_t i = 0; i < plans.size() && !gate.cancelled(); ++i) {
        view.Message("job " + std::to_string(i + 1) + " of " + std::to_string(plans.size()) + ": " +
                     Describe(plans[i]));
        result.outcomes.push_back(runner.Run(plans[i], options.modal));
        const JobOutcome& outcome = result.outcomes.back();
        view.Message(OutcomeLine(i, plans[i], &outcome));
        if (options.worker)
            view.Message(JobReportLine(CommandName(plans[i].kind), outcome.state, outcome.bytes, outcome.seconds,
                                       Explain(outcome)));
        Record(options, view, result, [&] { return JobRecordLine(context.record, i, plans[i], outcome); });
        if (!outcome.succeeded() || !result.recordProblem.empty())
            break;
    }
    for (size_t i = result.outcomes.size(); i < plans.size(); ++i) {
        JobOutcome skipped;
        skipped.state = "skipped";
        skipped.reason = SkipReason(result, gate.cancelled());
        Record(options, view, result, [&] { return JobRecordLine(context.record, i, plans[i], skipped); });
    }
    view.Message("summary:");
    for (size_t i = 0; i < plans.size(); ++i)
        view.Message(OutcomeLine(i, plans[i], i < result.outcomes.size() ? &result.outcomes[i] : nullptr));
    if (!result.recordProblem.empty())
        view.Message("  --json: the records of this device are not complete (" + result.recordProblem + ")");
    const bool all = result.outcomes.size() == plans.size() && result.outcomes.back().succeeded() &&
                     result.recordProblem.empty();
    result.exitCode = all ? kExitSuccess : gate.cancelled() ? kExitCancelled : kExitJobFailed;
    return result;
}
