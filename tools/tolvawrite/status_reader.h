// Reads one modeless job's status messages: progress codes move the current file's line,
// and the final codes give the job's outcome. A job succeeds when STATUS_SUCCEEDED came
// and no STATUS_FAILED. Every file begins with code 0 and ends with 100, so a 0 after a
// higher code starts the plan's next file; the texts cannot tell, since the DLL's one
// status buffer may already hold the next message's text when a message is read.
#pragma once
#include <windows.h>

#include <string>

#include "job_plan.h"
#include "progress_view.h"

class StatusReader {
public:
    StatusReader(const JobPlan& plan, ProgressView& view) : m_plan(plan), m_view(view) {}

    void OnStatus(const std::string& text, LPARAM code);

    bool Succeeded() const { return m_succeeded && !m_failed; }

private:
    const JobPlan& m_plan;
    ProgressView& m_view;
    size_t m_nextFile = 0;
    LPARAM m_lastProgress = -1;  // none yet
    bool m_succeeded = false;
    bool m_failed = false;
};
