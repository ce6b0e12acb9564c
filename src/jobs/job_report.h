// C_JobReport: what one job did, the core's report gathered as the job runs, handed over
// whole, in the host's record, as the last ended job's report when the job ends. Hosts
// read it with GetJobReport.
#pragma once
#include <windows.h>

#include "TolvaWriter.h"
#include "core/job_report.h"

static_assert(TOLVA_JOB_DEVICE == core::JOB_DEVICE && TOLVA_JOB_DISK == core::JOB_DISK);
static_assert(TOLVA_REPORT_FILES == core::REPORT_FILES && TOLVA_NO_STEP == core::NO_STEP);
static_assert(TOLVA_NO_OFFSET == core::NO_OFFSET);

class C_JobReport {
public:
    C_JobReport() { Begin(TOLVA_JOB_DEVICE, 0); }

    // A fresh report for the job `serial` of `kind` (TOLVA_JOB_DEVICE or TOLVA_JOB_DISK).
    void Begin(int kind, DWORD serial) { m_report.Begin(kind, serial); }
    // The job's first failure: its step (or TOLVA_NO_STEP), that step's file (null:
    // none) and the Windows error code of the failing call (0: no call failed). Later
    // failures of the same job are consequences and do not replace it: false for them.
    bool Fail(int step, const char* file, DWORD errorCode) { return m_report.Fail(step, file, errorCode); }
    // Where a comparison found the first differing byte, within the failing file.
    void Difference(DWORD offset) { m_report.Difference(offset); }
    // The bytes of step or image `step` done so far, out of `total`.
    void Progress(int step, DWORD done, DWORD total) { m_report.Progress(step, done, total); }
    // The report itself, for what the core records in it.
    core::JobReport& report() { return m_report; }
    // Ends the report with the job's result (0 success), whether a cancel ended it and
    // its final text, and makes it the last ended job's report.
    void Publish(int result, bool cancelled, const char* finalText);

private:
    core::JobReport m_report;
};

// Copies the last ended job's report into `report`, a report of `size` bytes, at least
// the first version's: the fields of the largest version that fits, cbSize as it was. False (nothing written) for a smaller size or
// when no job has ended yet.
bool ReadLastJobReport(TOLVA_JOB_REPORT* report, DWORD size);
