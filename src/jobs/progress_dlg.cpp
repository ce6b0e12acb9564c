#include "jobs/progress_dlg.h"

#include <algorithm>
#include <cstring>

#include "core/block_path.h"
#include "framework/wait.h"
#include "jobs/host_boxes.h"
#include "jobs/status_protocol.h"
#include "jobs/waiting_threads.h"
#include "resources/resource.h"
#include "support/message_box.h"
#include "support/own_module_ref.h"

namespace {

// How often WaitForJobEnd looks again while a starting call runs without a worker.
constexpr DWORD JOB_CALL_POLL_MS = 10;

// transferred x 100 / total, rounded down, for any 32-bit counts; 0 for an empty file.
DWORD Percent(DWORD transferred, DWORD total)
{
    return total == 0 ? 0 : static_cast<DWORD>(static_cast<unsigned long long>(transferred) * 100 / total);
}

CString Decimal(DWORD value)
{
    CString text;
    text.Format("%d", static_cast<int>(value));
    return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(C_ProgressDlg, CDialog)
    ON_MESSAGE(WM_DOWNLOAD_STATUS, OnDownloadStatus)
END_MESSAGE_MAP()

C_ProgressDlg::C_ProgressDlg() : CDialog(IDD_WRITER_DIALOG, nullptr) {}

// Nothing stops a running worker at unload; only its handle is released, by its owner.
C_ProgressDlg::~C_ProgressDlg() = default;

void C_ProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TRANSFERRED, m_stTransferred);
    DDX_Control(pDX, IDC_TOTAL, m_stTotal);
    DDX_Control(pDX, IDC_REMAIN, m_stRemain);
    DDX_Control(pDX, IDC_FILENAME, m_stFileName);
    DDX_Control(pDX, IDC_PROGRESS, m_ctlProgress);
}

BOOL C_ProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_ctlProgress.SetRange(0, 100);
    m_ctlProgress.SetTextVisible(TRUE);
    StartWorker();  // a worker that cannot start leaves the dialog open until Cancel
    return TRUE;
}

int C_ProgressDlg::StartModeless()
{
    m_ctlProgress.SetRange(0, 100);
    m_ctlProgress.SetTextVisible(TRUE);
    if (!StartWorker()) {
        constexpr char kNoWorker[] = "The job cannot start: no worker thread.";
        m_nResult = 1;
        m_report.Fail(TOLVA_NO_STEP, nullptr, GetLastError());
        m_report.Publish(1, false, kNoWorker);
        PostLastToHost(kNoWorker, STATUS_FAILED);
    }
    return 1;
}

LRESULT C_ProgressDlg::OnDownloadStatus(WPARAM transferred, LPARAM total)
{
    DWORD done = static_cast<DWORD>(transferred);
    DWORD all = static_cast<DWORD>(total);
    char text[STATUS_TEXT_BYTES + 1];
    CopyStatus(text);
    m_stFileName.SetWindowText(text);
    m_stTotal.SetWindowText(Decimal(all));
    m_stTransferred.SetWindowText(Decimal(done));
    m_stRemain.SetWindowText(Decimal(all - done));
    m_ctlProgress.SetPos(static_cast<int>(Percent(done, all)));
    return 0;
}

void C_ProgressDlg::OnCancel()
{
    WaitForWorker(true);
    CDialog::OnCancel();
}

void C_ProgressDlg::OnOK()
{
    WaitForWorker(false);
    CDialog::OnOK();
}

DWORD C_ProgressDlg::StopWorker() { return WaitForWorker(true); }

bool C_ProgressDlg::IsWorkerRunning() const
{
    CLock lock(m_threadLock);
    return m_hThread && WaitForSingleObject(m_hThread.Get(), 0) == WAIT_TIMEOUT;
}

bool C_ProgressDlg::IsJobRunning() const { return IsWorkerRunning() && !m_bLastMessagePosted; }

void C_ProgressDlg::UseHostOptions(unsigned options)
{
    m_nHostOptions = options;
    m_nLastPercent = -1;  // a job's first progress is always posted
}

void C_ProgressDlg::BeginJobCall(DWORD serial)
{
    m_nJobSerial = serial;
    m_nJobCallThread = GetCurrentThreadId();
    m_bInJobCall = true;
}

void C_ProgressDlg::EndJobCall() { m_bInJobCall = false; }

CHandle C_ProgressDlg::DuplicateWorker() const
{
    CLock lock(m_threadLock);
    HANDLE duplicate = nullptr;
    if (m_hThread)
        DuplicateHandle(GetCurrentProcess(), m_hThread.Get(), GetCurrentProcess(), &duplicate, SYNCHRONIZE, FALSE,
                        0);
    return CHandle(duplicate);
}

bool C_ProgressDlg::WaitForJobEnd(DWORD milliseconds)
{
    const C_WaitingThread waiting(milliseconds == INFINITE);
    const DWORD start = milliseconds == INFINITE ? 0 : GetTickCount();
    for (;;) {
        // The starting call is looked at first: when it has returned, the worker it
        // started, if any, is the one held now.
        const bool inCall = m_bInJobCall;
        // Asked from inside the starting call's own modal loop: that call returns only
        // after this one, so nothing would end while it waited.
        if (inCall && m_nJobCallThread == GetCurrentThreadId())
            return false;
        const CHandle worker = DuplicateWorker();
        if (worker && WaitServingSentMessages(worker.Get(), WaitTimeLeft(start, milliseconds)) != WAIT_OBJECT_0)
            return false;
        if (!inCall)
            return true;
        const DWORD left = WaitTimeLeft(start, milliseconds);
        if (left == 0)
            return false;
        Sleep(left < JOB_CALL_POLL_MS ? left : JOB_CALL_POLL_MS);
    }
}

DWORD C_ProgressDlg::WaitTickCount(DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;  // unsigned: right across the wrap
        if (elapsed >= milliseconds)
            return elapsed;
    }
}

bool C_ProgressDlg::StartWorker()
{
    CLock lock(m_threadLock);
    // The handle of an earlier worker: ended, or past its last message and about to end
    // (the exports refuse while a job runs).
    m_hThread.Reset();
    ++m_nWorkerStarts;
    m_bLastMessagePosted = false;
    // The worker's hold on this library, taken before it runs: a host may unload the
    // library once the job's last message has arrived, or even before.
    if (!HoldOwnModule())
        return false;
    m_hThread.Reset(CreateThread(nullptr, 0, &C_ProgressDlg::ThreadEntry, this, 0, nullptr));
    if (!m_hThread)
        ReleaseOwnModule();
    return static_cast<bool>(m_hThread);
}

DWORD C_ProgressDlg::WaitForWorker(bool cancel)
{
    // Each waiter waits on its own duplicate, so the lock is never held while waiting
    // and the job's handle is closed by exactly one of them. A waiter that comes back
    // after the next worker has started leaves that worker's handle alone.
    CHandle own;
    unsigned waitedFor = 0;
    {
        CLock lock(m_threadLock);
        if (!m_hThread)
            return 0;
        if (cancel)
            m_bCancel = 1;
        waitedFor = m_nWorkerStarts;
        HANDLE duplicate = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), m_hThread.Get(), GetCurrentProcess(), &duplicate, SYNCHRONIZE,
                             FALSE, 0))
            return WAIT_FAILED;
        own.Reset(duplicate);
    }
    const C_WaitingThread waiting;
    const DWORD result = WaitServingSentMessages(own.Get());
    own.Reset();
    CLock lock(m_threadLock);
    if (m_nWorkerStarts == waitedFor)
        m_hThread.Reset();
    return result;
}

DWORD WINAPI C_ProgressDlg::ThreadEntry(LPVOID job)
{
    // The library stays loaded, its static objects alive, until this thread lets go.
    ExitThreadReleasingOwnModule(static_cast<C_ProgressDlg*>(job)->RunWorker());
}

DWORD C_ProgressDlg::RunWorker()
{
    C_HostBoxes boxes(m_hNotifyWnd, m_bModal, m_nHostOptions, &m_bCancel);
    return DownloadThread();
}

void C_ProgressDlg::SetStatus(const char* text)
{
    CLock lock(m_statusLock);
    m_strStatusText = text;
}

void C_ProgressDlg::CopyStatus(char (&text)[STATUS_TEXT_BYTES + 1]) const
{
    CLock lock(m_statusLock);
    // One byte more than a message holds, so the post's own cut still sees where a
    // double-byte character would be split.
    const size_t length = std::min<size_t>(static_cast<size_t>(m_strStatusText.GetLength()), STATUS_TEXT_BYTES);
    std::memcpy(text, m_strStatusText.GetString(), length);
    text[length] = '\0';
}

void C_ProgressDlg::PostStatusText(LPARAM code) const
{
    char text[STATUS_TEXT_BYTES + 1];
    CopyStatus(text);
    PostStatusToHost(m_hNotifyWnd, text, code);
}

void C_ProgressDlg::ReportFailure(const char* text)
{
    if (m_bModal)
        ShowMessageBox(m_hWnd, text, "Error", MB_ICONERROR);
    else
        PostStatusUntilTaken(m_hNotifyWnd, text, STATUS_FAILED, m_bCancel);
}

TOLVA_BLOCK_PATH void C_ProgressDlg::PostProgress(DWORD transferred, DWORD total)
{
    if (m_bModal)
        PostMessageA(m_hWnd, WM_DOWNLOAD_STATUS, transferred, static_cast<LPARAM>(total));
    else
        PostPercent(static_cast<LPARAM>(Percent(transferred, total)));
}

TOLVA_BLOCK_PATH void C_ProgressDlg::PostPercent(LPARAM percent)
{
    // Each file starts at 0 after the previous one's 100, so every file's first 0 and
    // final 100 are changes and still reach the host.
    if ((m_nHostOptions & HOST_OPTION_PROGRESS_ON_CHANGE) && percent == m_nLastPercent)
        return;
    m_nLastPercent = percent;
    PostStatusText(percent);
}

void C_ProgressDlg::PostLastToHost(const char* text, LPARAM code)
{
    // What the post needs is read first: once the job is over, a host may set up the next
    // job on this object from any thread, which replaces the window. The job is over
    // before the post, since the host may act on the message at once. `text` is one of
    // the library's constant texts, not a job field.
    const HWND host = m_hNotifyWnd;
    m_bLastMessagePosted = true;
    PostStatusUntilTaken(host, text, code, m_bCancel);
}

void C_ProgressDlg::RequestClose() { PostMessageA(m_hWnd, WM_COMMAND, IDOK, 0); }
