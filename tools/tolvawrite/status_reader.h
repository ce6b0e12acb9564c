// Reads one modeless job's status messages: progress codes move the current file's line,
// a waiting text turns it into a line that counts the seconds of the device search, and
// the final codes are kept for the outcome. Every file begins with code 0, so a 0 after
// a higher code starts the plan's next file; the texts cannot tell, since the DLL's one
// status buffer may already hold the next message's text when a message is read. The
// same holds for the texts kept here: each is what the buffer held when its message
// arrived.
#pragma once
#include <cstdint>
#include <string>

#include "job_plan.h"
#include "progress_view.h"

class StatusReader {
public:
    // `waitLabel` says where the device is looked for ("on E:", "on any drive").
    StatusReader(const JobPlan& plan, ProgressView& view, std::string waitLabel)
        : m_plan(plan), m_view(view), m_waitLabel(std::move(waitLabel))
    {
    }

    void OnStatus(const std::string& text, intptr_t code);

    bool succeededSeen() const { return m_succeeded; }
    bool failedSeen() const { return m_failed; }
    // The text of the first STATUS_FAILED, as read on its arrival.
    const std::string& firstFailure() const { return m_firstFailure; }

private:
    void Progress(const std::string& text, int percent);

    const JobPlan& m_plan;
    ProgressView& m_view;
    std::string m_waitLabel;
    size_t m_nextFile = 0;
    intptr_t m_lastProgress = -1;  // none yet
    bool m_waiting = false;
    bool m_succeeded = false;
    bool m_failed = false;
    std::string m_firstFailure;
};

// A job's last text when it ended by a cancel.
bool IsCancelText(const std::string& text);

// A box's text, which may run over several lines, as one line: its line breaks become
// blanks, the trailing ones go.
std::string OneLine(std::string text);
