// How a job tells its side what it does: the status text, the progress of the current
// file, a failure's text and the job's end. The Windows side turns these into the dialog's
// counters, boxes and the messages posted to the host.
#pragma once
#include <cstdint>

namespace core {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Status(const char* text) = 0;
    virtual void Progress(uint32_t done, uint32_t total) = 0;
    virtual void Failure(const char* text) = 0;
    // The job's last word: whether it succeeded, whether a cancel ended it, its text.
    virtual void End(bool succeeded, bool cancelled, const char* text) = 0;
};

}  // namespace core
