// A job dialog whose worker the test drives: the worker runs `script` and the test
// learns, through events, when the worker has started and when OnOK or OnCancel has
// been entered. A probe message posted after a progress message records what the
// dialog's counters show once that progress message has been handled.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "framework/handle.h"
#include "jobs/progress_dlg.h"

// A manual-reset event owned by the test.
class Event {
public:
    Event() : m_handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set() { SetEvent(m_handle.Get()); }
    void Reset() { ResetEvent(m_handle.Get()); }
    bool Wait(DWORD ms = 10000) const { return WaitForSingleObject(m_handle.Get(), ms) == WAIT_OBJECT_0; }
    bool IsSet() const { return Wait(0); }
    HANDLE handle() const { return m_handle.Get(); }

private:
    CHandle m_handle;
};

// What the counters of the dialog showed when a probe was handled.
struct CounterTexts {
    std::string fileName, total, transferred, remain;
    int position;
};

class ScriptedJob : public C_ProgressDlg {
public:
    static constexpr UINT WM_PROBE = WM_APP + 1;

    std::function<void(ScriptedJob&)> script;  // runs on the worker thread
    Event started, okEntered, cancelEntered, release, probed;
    std::atomic<bool> workerEnded{false};
    std::atomic<bool> sawCancel{false};
    CounterTexts lastProbe = {};

    HWND hwnd() const { return m_hWnd; }
    bool CancelRequested() const { return m_bCancel != 0; }
    // Waits on the worker until the test releases it or the dialog asks it to stop;
    // true when cancelled.
    bool WaitReleaseOrCancel();
    // Posts the progress as the jobs do and waits until the dialog has handled it.
    CounterTexts ShowProgress(const char* status, DWORD transferred, DWORD total);

    using C_ProgressDlg::ReportFailure;
    using C_ProgressDlg::RequestClose;
    using C_ProgressDlg::SetStatus;

protected:
    DWORD DownloadThread() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnProbe(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP(ScriptedJob)
};
