// C_ProgressDlg: what both job dialogs share. The dialog on template IDD_WRITER_DIALOG
// with its counters and bar, the start of the job's worker (modal from OnInitDialog,
// modeless without any window), the counter update, and Cancel, OK and StopWorker with
// their waits for the worker.
#pragma once
#include <atomic>

#include "core/job_control.h"
#include "core/notifier.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/handle.h"
#include "framework/lock.h"
#include "framework/string.h"
#include "jobs/job_report.h"
#include "jobs/status_protocol.h"
#include "support/text_progress_ctrl.h"

class C_ProgressDlg : public CDialog {
public:
    C_ProgressDlg();
    ~C_ProgressDlg() override;

    // Modeless start: records the bar's settings and starts the worker; returns 1. A
    // worker that cannot be started is reported to the host with STATUS_FAILED.
    int StartModeless();
    // Sets the cancel request, waits for the worker and releases it, without closing
    // anything. Returns the wait's result (0 when the worker has ended), 0 when none ran.
    DWORD StopWorker();
    // Whether a worker of this job is running now.
    bool IsWorkerRunning() const;
    // Whether this job still runs for its host: its worker is alive and, in modeless
    // use, has not yet posted the job's last message. A host may start the next job as
    // soon as that message arrives, while the worker still returns (or shows an upload's
    // success box).
    bool IsJobRunning() const;
    // The host options (HOST_OPTION_...) of the job about to be set up.
    void UseHostOptions(unsigned options);
    // The call that starts a job with `serial` begins (before the setup) and ends (as the
    // call returns): in between the job runs, whether or not its worker does yet.
    void BeginJobCall(DWORD serial);
    void EndJobCall();
    // The serial of the last job started on this object; 0 when none.
    DWORD JobSerial() const { return m_nJobSerial; }
    // Waits up to `milliseconds` (INFINITE: no limit) until neither the call that starts
    // a job nor a worker runs, serving the messages sent to this thread meanwhile. True
    // when nothing runs; false at once when asked from the thread of a starting call that
    // has not returned (a modal run's message loop).
    bool WaitForJobEnd(DWORD milliseconds);
    // Busy-waits on the system's tick counter; returns the elapsed milliseconds, at
    // least `milliseconds`, measured modulo 2^32 so that the counter's wrap is no end.
    DWORD WaitTickCount(DWORD milliseconds);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT OnDownloadStatus(WPARAM transferred, LPARAM total);

    DECLARE_MESSAGE_MAP(C_ProgressDlg)

protected:
    // The job's worker: its body is the job's own. Runs on the worker thread.
    virtual DWORD DownloadThread() = 0;

    // The text for IDC_FILENAME and for the host; set by the worker, read by the dialog.
    void SetStatus(const char* text);
    // Posts that text with `code` to the host, from a copy on the stack: this runs once
    // per block and allocates nothing, and no lock is held while it posts.
    void PostStatusText(LPARAM code) const;

    // Reports a failure text: modal, a box owned by the dialog (caption "Error",
    // MB_ICONERROR); modeless, the text to the host with STATUS_FAILED, posted again while
    // the host's queue is full (until a cancel).
    void ReportFailure(const char* text);
    // Posts the progress of the current file: modal, (transferred, total) to the dialog;
    // modeless, the status text with transferred x 100 / total percent to the host.
    void PostProgress(DWORD transferred, DWORD total);
    // Posts the status text with a percentage to the host (modeless use); with
    // HOST_OPTION_PROGRESS_ON_CHANGE only when it differs from the last one posted.
    void PostPercent(LPARAM percent);
    // Whether the host asked that the files a job only reads be shared with readers.
    bool SharesReads() const { return (m_nHostOptions & HOST_OPTION_SHARED_READS) != 0; }
    // Posts the job's last message to the host (modeless use), again and again while the
    // host's queue is full, until it goes out, the window is gone or a cancel ends the
    // wait. The job counts as over from just before the post: the host may set up the next
    // job on this object as soon as the message arrives, so the worker reads no job field
    // afterwards but the cancel request.
    void PostLastToHost(const char* text, LPARAM code);
    // The worker's last action in modal use: ask the dialog to close through OnOK.
    void RequestClose();

    // What the job's runner tells, shown by this dialog or posted to the host.
    class JobNotifier final : public core::Notifier {
    public:
        explicit JobNotifier(C_ProgressDlg& job) : m_job(job) {}
        void Caption(const char* text) override;
        void Status(const char* text) override { m_job.SetStatus(text); }
        void Progress(uint32_t done, uint32_t total) override { m_job.PostProgress(done, total); }
        void FileDone(uint32_t total) override;
        void Failure(const char* text) override { m_job.ReportFailure(text); }
        void End(const core::JobEnd& end) override { m_job.EndJob(end); }

    private:
        C_ProgressDlg& m_job;
    };
    // The job's end: its result and report; modal, its notice in a box and the closing
    // request (none after a failed loading step, whose dialog stays open); modeless, the
    // last message and then the notice, unless the host asked for no boxes.
    void EndJob(const core::JobEnd& end);
    // The cancel request and the host's choices, for the job's runner. Read once per job:
    // the dialog's use does not change while it runs.
    core::JobControl Control() const { return {m_bCancel, m_bModal != FALSE, SharesReads()}; }

    CStatic m_stTransferred;
    CStatic m_stTotal;
    CStatic m_stRemain;
    CStatic m_stFileName;
    CTextProgressCtrl m_ctlProgress;

    C_JobReport m_report;  // the running job's, published as the job ends
    unsigned m_nHostOptions = 0;

private:
    LPARAM m_nLastPercent = -1;  // the last percentage posted to the host in this job
    CHandle m_hThread;  // the worker; guarded by m_threadLock
    // Counts the workers started, so that a waiter releases only the worker it waited for.
    unsigned m_nWorkerStarts = 0;
    mutable CCriticalSection m_threadLock;
    std::atomic<bool> m_bLastMessagePosted{false};  // by the running modeless worker
    std::atomic<DWORD> m_nJobSerial{0};
    std::atomic<bool> m_bInJobCall{false};
    std::atomic<DWORD> m_nJobCallThread{0};  // the thread of the call that starts the job

public:
    int m_nResult = 1;

private:
    CString m_strStatusText;  // guarded by m_statusLock
    mutable CCriticalSection m_statusLock;

public:
    std::atomic<BYTE> m_bCancel{0};
    HWND m_hNotifyWnd = nullptr;  // the host's window; not owned
    BOOL m_bModal = TRUE;

private:
    // The status text as it stands, cut to what a message can carry and one byte more.
    void CopyStatus(char (&text)[STATUS_TEXT_BYTES + 1]) const;
    // Runs DownloadThread and ends the thread, dropping its hold on this library.
    [[noreturn]] static DWORD WINAPI ThreadEntry(LPVOID job);
    // The worker's body on its thread, with the boxes the host's options ask for.
    DWORD RunWorker();
    // Starts the worker after releasing the handle of one that has ended.
    bool StartWorker();
    // Waits for the worker (serving the messages it may send to this thread) and
    // releases its handle exactly once, whichever thread gets there first.
    DWORD WaitForWorker(bool cancel);
    // A handle of the worker that the caller owns; empty when no worker was started.
    CHandle DuplicateWorker() const;
};
