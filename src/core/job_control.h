// What a job runs under, the same for both jobs: the cancel request another thread sets,
// and the host's choices that change the job's rules.
#pragma once
#include <atomic>
#include <cstdint>

namespace core {

struct JobControl {
    // Set (non-zero) from another thread to stop the job; read at the job's checks.
    const std::atomic<uint8_t>& cancel;
    bool modal = false;        // the job runs behind a dialog
    bool sharedReads = false;  // the files a job only reads are shared with readers

    bool Cancelled() const { return cancel.load() != 0; }
};

}  // namespace core
