// What every job call meets first, the same for both kinds of job.
#pragma once
#include "linux/library/job_worker.h"
#include "linux/library/status_callback.h"

namespace linuxside {

// The media type in `flags` is refused, then a job of this kind still running: the host
// is told (one that does not wait for its job is not told the second, since it would read
// the text as the running job's end). True: the call goes on, `worker`'s call begun.
bool AdmitJobCall(JobWorker& worker, unsigned flags, bool wait, const StatusCallback& status);

}  // namespace linuxside
