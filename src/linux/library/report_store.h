// The last ended job's report, of either kind, in the C header's form: published by a job
// as it ends, read by TolvaGetJobReport from any thread.
#pragma once
#include <mutex>

#include "core/job_report.h"
#include "tolvawriter.h"

namespace linuxside {

// The core's report as the C header gives it: texts cut to their fields, NUL-terminated.
TOLVA_JOB_REPORT ReportRecord(const core::JobReport& report);

class ReportStore {
public:
    void Publish(const core::JobReport& report);
    // The fields of the largest version that fits in `report->cbSize`; false (nothing
    // written) for a null pointer, a size below the first version's, or before any job
    // has ended.
    bool Read(TOLVA_JOB_REPORT* report) const;

private:
    mutable std::mutex m_lock;  // guards the members below
    bool m_published = false;
    TOLVA_JOB_REPORT m_record = {};
};

}  // namespace linuxside
