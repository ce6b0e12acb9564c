// Runs one planned job through the DLL and waits for its end. Modeless: the job posts its
// status to the tool's window while this thread waits for the job's worker and for
// messages; Ctrl+C stops a device job with CancelDownload. Modal: the DLL's own dialog
// runs the job and the call returns its result; Ctrl+C presses the dialog's Cancel.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "job_plan.h"
#include "message_box_log.h"
#include "progress_view.h"
#include "status_reader.h"
#include "status_window.h"
#include "worker_watch.h"
#include "writer_dll.h"

struct JobOutcome {
    bool succeeded = false;
    bool cancelled = false;  // by Ctrl+C
    uint64_t bytes = 0;      // moved, as far as the job got
    double seconds = 0;
};

class JobRunner : public StatusSink {
public:
    // `boxes` may be null: a modal run then leaves the DLL's message boxes to the user.
    JobRunner(WriterDll& dll, StatusWindow& window, ProgressView& view, WorkerWatch& watch, MessageBoxLog* boxes);
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    JobOutcome Run(const JobPlan& plan, bool modal);

    void OnStatus(const std::string& text, LPARAM code) override;
    void OnCancelRequest() override;
    void OnBoxes() override;

private:
    // Calls the plan's export; returns what it returned.
    int Call(const JobPlan& plan, int modal);
    JobOutcome RunModeless(const JobPlan& plan);
    JobOutcome RunModal(const JobPlan& plan);

    WriterDll& m_dll;
    StatusWindow& m_window;
    ProgressView& m_view;
    WorkerWatch& m_watch;
    MessageBoxLog* m_boxes;  // not owned; may be null
    const JobPlan* m_plan = nullptr;
    bool m_modal = false;
    bool m_cancelled = false;
    std::optional<StatusReader> m_reader;
};
