// The run's jobs, in order, on one device: each job's line and outcome, a record line per
// job for --json (the skipped ones too), a summary, and the exit code. Upload and verify
// use the device that a write or load-upload earlier in the plan opened; a job that does
// not succeed skips the ones after it, and so does a record that cannot be written: a
// run whose record is missing has not done its work. --timeout holds for the whole plan.
#pragma once
#include <vector>

#include "command_line.h"
#include "job_gate.h"
#include "job_host.h"
#include "job_plan.h"
#include "job_record.h"
#include "job_runner.h"
#include "progress_view.h"

constexpr int kExitSuccess = 0;
constexpr int kExitJobFailed = 1;
constexpr int kExitBadArgument = 2;
constexpr int kExitCancelled = 3;

struct PlanResult {
    std::vector<JobOutcome> outcomes;  // of the jobs that ran
    std::string recordProblem;         // --json could not take a record: the run fails
    int exitCode = kExitJobFailed;

    bool passed() const { return exitCode == kExitSuccess; }
    // The first job that did not succeed, by its command word and why; empty when none.
    std::string Failure(const std::vector<JobPlan>& plans) const;
};

// What a plan runs with: the run's options, what its records name, the writer, and where
// the device is looked for ("on E:", "on 1-1", "on any drive").
struct PlanContext {
    const RunOptions& options;
    const RecordContext& record;
    JobHost& host;
    std::string where;
};

PlanResult RunPlan(const PlanContext& context, const std::vector<JobPlan>& plans, ProgressView& view, JobGate& gate);

// "  1 write        succeeded  52.0 KiB in 0.31 s  0.2 MiB/s"; a job that did not
// succeed gets its reason in place of a throughput.
std::string OutcomeLine(size_t index, const JobPlan& plan, const JobOutcome* outcome);
