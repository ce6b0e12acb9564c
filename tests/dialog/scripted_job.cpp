/*
 * Runs a test's script as the worker of the real progress dialog and signals each stage, so that
 * tests can time their steps. The script runs on the worker thread, the button and probe handlers
 * on the dialog's thread. ShowProgress links them by posting progress and a probe, then returning
 * the texts the probe handler copied.
 */
#include "scripted_job.h"

#include "resources/resource.h"

namespace {
std::string ItemText(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}
}  // namespace

BEGIN_MESSAGE_MAP(ScriptedJob, C_ProgressDlg)
    ON_MESSAGE(ScriptedJob::WM_PROBE, OnProbe)
END_MESSAGE_MAP()

bool ScriptedJob::WaitReleaseOrCancel()
{
    while (!release.Wait(5)) {
        if (m_bCancel) {
            sawCancel = true;
            return true;
        }
    }
    return false;
}

CounterTexts ScriptedJob::ShowProgress(const char* status, DWORD transferred, DWORD total)
{
    // Clears the signal of the previous call; otherwise the wait would return at once with old
    // texts.
    probed.Reset();
    SetStatus(status);
    PostProgress(transferred, total);
    PostMessageA(m_hWnd, WM_PROBE, 0, 0);  // handled after the progress message
    if (!probed.Wait())
        return {"(the dialog did not handle the probe)", "", "", "", -1};
    return lastProbe;
}

DWORD ScriptedJob::DownloadThread()
{
    started.Set();
    if (script)
        script(*this);
    workerEnded = true;
    return 0;
}

void ScriptedJob::OnOK()
{
    // Comes before the base handler, which waits for the worker: a script blocked on this event
    // could otherwise never end.
    okEntered.Set();
    C_ProgressDlg::OnOK();
}

void ScriptedJob::OnCancel()
{
    cancelEntered.Set();
    C_ProgressDlg::OnCancel();
}

LRESULT ScriptedJob::OnProbe(WPARAM, LPARAM)
{
    lastProbe = {ItemText(m_hWnd, IDC_FILENAME), ItemText(m_hWnd, IDC_TOTAL), ItemText(m_hWnd, IDC_TRANSFERRED),
                 ItemText(m_hWnd, IDC_REMAIN), m_ctlProgress.GetPos()};
    probed.Set();
    return 0;
}
