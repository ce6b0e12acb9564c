// A host whose window asks for the job report the moment it handles a job's last
// message: what a host sees of the rule that the report is complete by then.
#pragma once
#include <windows.h>

#include <string>

#include "TolvaWriter.h"
#include "host_window.h"

class ReportingHost {
public:
    explicit ReportingHost(PFN_GETJOBREPORT getJobReport);

    HWND hwnd() const { return m_window.hwnd(); }
    // Pumps until a last message has been handled (and a little longer).
    bool WaitForLast(DWORD timeoutMs = 20000);
    // The report as read when the latest final code arrived, and that message's text.
    int resultThen = -9;
    TOLVA_JOB_REPORT reportThen = {};
    std::string lastText;

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    PFN_GETJOBREPORT m_getJobReport;
    bool m_bLast = false;
    HostWindow m_window;
};

// The report's fields on one line, for failure messages.
std::string Describe(const TOLVA_JOB_REPORT& report);
