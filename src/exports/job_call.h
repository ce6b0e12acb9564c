// JobCall: the call that starts a job, from its setup until it returns. It gives the job
// the next serial and keeps the job counted as running for WaitForJobEnd while no worker
// runs yet (the setup, a modal dialog before and after its worker).
#pragma once
#include "jobs/progress_dlg.h"

class JobCall {
public:
    explicit JobCall(C_ProgressDlg& job);
    ~JobCall();
    JobCall(const JobCall&) = delete;
    JobCall& operator=(const JobCall&) = delete;

private:
    C_ProgressDlg& m_job;
};
