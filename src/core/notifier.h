// How a job tells its host what happens: the status text and the progress of the file
// being moved, the failures where they are found, and the job's end with its final text
// and notice. The Windows side shows them in the job dialog and its boxes, or posts them
// to the host's window; a test records them.
#pragma once
#include <cstdint>

namespace core {

// How a job ended, as its host is told.
struct JobEnd {
    bool succeeded = false;
    bool cancelled = false;  // a cancel request stood when the job ended
    // The final text: the success, failure or cancel text of the job; null when the job
    // has none (a device mode that names no operation).
    const char* text = nullptr;
    // A success the user is told of in a box of its own (caption SUCCESS_CAPTION); null:
    // none.
    const char* notice = nullptr;
    // The job ended in its boot loader or writer step: a dialog stays open with that
    // step's failure, and is not closed by the job.
    bool early = false;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    // The job dialog's caption; a job without a dialog has none to set.
    virtual void Caption(const char* text) = 0;
    // The text that the following progress reports carry.
    virtual void Status(const char* text) = 0;
    // The current file's progress: `done` of `total` bytes. Once per block: no more work
    // than a post.
    virtual void Progress(uint32_t done, uint32_t total) = 0;
    // The removable-disk job's file is done: complete, an empty file included.
    virtual void FileDone(uint32_t total) = 0;
    // A failure text, told once, where the failure is found. It may wait for the user.
    virtual void Failure(const char* text) = 0;
    // The job's end: the last thing a job tells. It may wait for the user (a notice).
    virtual void End(const JobEnd& end) = 0;
};

}  // namespace core
