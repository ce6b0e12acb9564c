#include "jobs/job_report.h"

#include <cstddef>
#include <cstring>

#include "framework/lock.h"
#include "support/cu_string.h"

// Hosts built with the first version pass its size: its fields keep their places.
static_assert(offsetof(TOLVA_JOB_REPORT, jobSerial) == TOLVA_JOB_REPORT_V1_SIZE);
static_assert(sizeof(TOLVA_JOB_REPORT) == TOLVA_JOB_REPORT_V1_SIZE + 16);
static_assert(static_cast<int>(core::DeviceFault::Request) == TOLVA_FAILURE_REQUEST &&
              static_cast<int>(core::DeviceFault::Status) == TOLVA_FAILURE_STATUS &&
              static_cast<int>(core::DeviceFault::Short) == TOLVA_FAILURE_SHORT &&
              static_cast<int>(core::DeviceFault::Answer) == TOLVA_FAILURE_ANSWER &&
              static_cast<int>(core::DeviceFault::None) == TOLVA_FAILURE_NONE);

namespace {

// Copies `text` (null: empty) into `field`, cut to whole characters that fit with the NUL.
template <size_t N> void CopyText(char (&field)[N], const char* text)
{
    if (!text)
        text = "";
    // N - 1 leaves room for the NUL: a 300-byte text in a 16-byte field keeps at most 15 bytes.
    const size_t length = AnsiPrefixLength(text, std::strlen(text), N - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// The last ended job's report, written by a job's worker (or setup) as the job ends and
// read by hosts on their own threads.
class LastReport {
public:
    LastReport() = default;
    LastReport(const LastReport&) = delete;
    LastReport& operator=(const LastReport&) = delete;

    void Store(const TOLVA_JOB_REPORT& report)
    {
        CLock lock(m_lock);
        m_report = report;
        m_bStored = true;
    }
    bool Read(TOLVA_JOB_REPORT* report)
    {
        CLock lock(m_lock);
        if (m_bStored)
            *report = m_report;
        return m_bStored;
    }

private:
    CCriticalSection m_lock;
    TOLVA_JOB_REPORT m_report = {};  // guarded by m_lock
    bool m_bStored = false;          // guarded by m_lock
};

LastReport g_lastReport;

}  // namespace

namespace {

// The host's record of a report, its texts cut to whole characters that fit.
TOLVA_JOB_REPORT HostRecord(const core::JobReport& job)
{
    TOLVA_JOB_REPORT report = {};
    report.cbSize = sizeof(report);
    report.jobKind = job.jobKind();
    report.jobSerial = job.jobSerial();
    report.result = job.result();
    report.cancelled = job.cancelled() ? 1 : 0;
    report.failedStep = job.failedStep();
    CopyText(report.failedFile, job.failedFile().c_str());
    report.errorCode = job.errorCode();
    report.failedCommand = job.failedCommand();
    report.failureKind = static_cast<BYTE>(job.failureKind());
    report.bytesExpected = job.bytesExpected();
    report.bytesMoved = job.bytesMoved();
    report.scsiStatus = job.scsiStatus();
    report.senseKey = job.senseKey();
    report.asc = job.asc();
    report.ascq = job.ascq();
    for (int step = 0; step < TOLVA_REPORT_FILES; ++step) {
        report.bytesDone[step] = job.bytesDone(step);
        report.bytesTotal[step] = job.bytesTotal(step);
    }
    report.firstDifference = job.firstDifference();
    CopyText(report.finalText, job.finalText().c_str());
    return report;
}

}  // namespace

void C_JobReport::Publish(int result, bool cancelled, const char* finalText)
{
    m_report.End(result, cancelled, finalText);
    g_lastReport.Store(HostRecord(m_report));
}

bool ReadLastJobReport(TOLVA_JOB_REPORT* report, DWORD size)
{
    TOLVA_JOB_REPORT last;
    if (size < TOLVA_JOB_REPORT_V1_SIZE || !g_lastReport.Read(&last))
        return false;
    // Everything behind cbSize of the largest version that the caller has room for: whole
    // fields only, never the first bytes of one.
    const DWORD fits = size >= sizeof(last) ? static_cast<DWORD>(sizeof(last)) : TOLVA_JOB_REPORT_V1_SIZE;
    std::memcpy(reinterpret_cast<BYTE*>(report) + sizeof(report->cbSize),
                reinterpret_cast<const BYTE*>(&last) + sizeof(last.cbSize), fits - sizeof(last.cbSize));
    return true;
}
