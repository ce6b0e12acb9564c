// C_JobReport: what one job did, gathered by the job as it runs and handed over, whole,
// as the last ended job's report when the job ends. Hosts read it with GetJobReport.
#pragma once
#include <windows.h>

#include "TolvaWriter.h"

class C_JobReport {
public:
    C_JobReport() { Begin(TOLVA_JOB_DEVICE, 0); }

    // A fresh report for the job `serial` of `kind` (TOLVA_JOB_DEVICE or TOLVA_JOB_DISK).
    void Begin(int kind, DWORD serial);
    // The job's first failure: its step (or TOLVA_NO_STEP), that step's file (null:
    // none) and the Windows error code of the failing call (0: no call failed). Later
    // failures of the same job are consequences and do not replace it: false for them.
    bool Fail(int step, const char* file, DWORD errorCode);
    // The device command that failed the job: byte 1, how it failed (TOLVA_FAILURE_...),
    // the bytes it had to move and moved, its SCSI status and sense data.
    void FailedCommand(BYTE command, BYTE kind, DWORD expected, DWORD moved, BYTE scsiStatus, BYTE senseKey,
                       BYTE asc, BYTE ascq);
    // Where a comparison found the first differing byte, within the failing file.
    void Difference(DWORD offset);
    // The bytes of step or image `step` done so far, out of `total`.
    void Progress(int step, DWORD done, DWORD total);
    // Ends the report with the job's result (0 success), whether a cancel ended it and
    // its final text, and makes it the last ended job's report.
    void Publish(int result, bool cancelled, const char* finalText);

private:
    TOLVA_JOB_REPORT m_report;
    bool m_bFailed = false;  // Fail has recorded the job's first failure
};

// Copies the last ended job's report into `report`; false when no job has ended yet.
bool ReadLastJobReport(TOLVA_JOB_REPORT* report);
// The same into a report of `size` bytes, at least the first version's: the fields of the
// largest version that fits, cbSize as it was. False (nothing written) for a smaller size or
// when no job has ended yet.
bool ReadLastJobReport(TOLVA_JOB_REPORT* report, DWORD size);
