/*
 * Asks for the job report inside the window's message handler, so the stored result shows what was
 * available at the moment a final status arrived and not later. The constructor routes the
 * window's messages to OnMessage, which keeps the result, the report and the text; WaitForLast
 * pumps until that has happened.
 */
#include "reporting_host.h"

ReportingHost::ReportingHost(PFN_GETJOBREPORT getJobReport) : m_getJobReport(getJobReport)
{
    m_window.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) { return OnMessage(message, wParam, lParam); });
}

bool ReportingHost::WaitForLast(DWORD timeoutMs)
{
    // A final message handled before this call does not count: the loop needs one that arrives
    // while it pumps.
    m_bLast = false;
    for (DWORD start = GetTickCount(); !m_bLast && GetTickCount() - start < timeoutMs;)
        PumpMessages(10);
    // A failing job can post STATUS_FAILED twice, reason first; this extra pumping lets the later
    // message overwrite the stored values.
    PumpMessages(100);
    return m_bLast;
}

bool ReportingHost::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_DOWNLOAD_STATUS || (lParam != STATUS_FAILED && lParam != STATUS_SUCCEEDED))
        return false;
    // A failing job posts its reason first; the report names its last text.
    reportThen = {};
    reportThen.cbSize = sizeof(TOLVA_JOB_REPORT);
    resultThen = m_getJobReport(&reportThen);
    lastText = reinterpret_cast<const char*>(wParam);
    m_bLast = true;
    return false;
}

std::string Describe(const TOLVA_JOB_REPORT& r)
{
    std::string text = "kind " + std::to_string(r.jobKind) + " result " + std::to_string(r.result) + " cancelled " +
                       std::to_string(r.cancelled) + " step " + std::to_string(r.failedStep) + " file '" +
                       r.failedFile + "' error " + std::to_string(r.errorCode) + " scsi " +
                       std::to_string(r.scsiStatus) + "/" + std::to_string(r.senseKey) + "/" + std::to_string(r.asc) +
                       "/" + std::to_string(r.ascq) + " done";
    for (int i = 0; i < TOLVA_REPORT_FILES; ++i)
        text += " " + std::to_string(r.bytesDone[i]) + "/" + std::to_string(r.bytesTotal[i]);
    return text + " difference " + std::to_string(r.firstDifference) + " text '" + r.finalText + "'";
}
