#include "linux/library/job_call.h"

#include "core/call_refusals.h"
#include "linux/library/job_texts.h"

namespace linuxside {

bool AdmitJobCall(JobWorker& worker, unsigned flags, bool wait, const StatusCallback& status)
{
    if (const char* refusal = core::MediaTypeRefusal(flags)) {
        status.Tell(refusal, TOLVA_STATUS_FAILED);
        return false;
    }
    if (!worker.BeginCall()) {
        // A host that waits is told, as a modal caller is shown a box.
        if (wait)
            status.Tell(JOB_STILL_RUNNING, TOLVA_STATUS_FAILED);
        return false;
    }
    return true;
}

}  // namespace linuxside
