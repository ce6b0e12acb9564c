// The jobs' host on Windows: TolvaWriter.dll's exports, with the tool's message-only
// window as the jobs' notify window. Statuses arrive as WM_DOWNLOAD_STATUS on the thread
// that made the window, and are handed to the sink as the thread reads its messages.
#pragma once
#include "job_host.h"
#include "message_box_log.h"
#include "status_window.h"
#include "writer_dll.h"

class DllJobHost : public JobHost {
public:
    // `boxes` may be null: a modal run then leaves the DLL's message boxes to the user.
    DllJobHost(WriterDll& dll, StatusWindow& window, MessageBoxLog* boxes) : m_dll(dll), m_window(window), m_boxes(boxes)
    {
    }
    DllJobHost(const DllJobHost&) = delete;
    DllJobHost& operator=(const DllJobHost&) = delete;

    // The boxes of a modal run with --yes (not owned; null: none).
    void SetBoxes(MessageBoxLog* boxes) { m_boxes = boxes; }

    void SetSink(StatusSink* sink) override { m_window.SetSink(sink); }
    int Call(const JobPlan& plan, bool modal) override;
    bool Ended(int kind) override;
    uint32_t LastSerial(int kind) override;
    bool Report(TOLVA_JOB_REPORT& report) override;
    void Deliver(uint32_t milliseconds) override;
    void CancelJob() override { m_dll.CancelDownload(); }
    void CancelModal() override;
    std::vector<std::string> AnsweredBoxes() override;
    std::string DiskReason() override;

private:
    WriterDll& m_dll;
    StatusWindow& m_window;
    MessageBoxLog* m_boxes;  // not owned; may be null
};
