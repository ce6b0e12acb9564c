// Where a job's statuses and the run's cancel notices arrive, on the tool's own thread:
// the platform side hands them on from the DLL's window messages or the library's callback.
#pragma once
#include <cstdint>
#include <string>

// What a Ctrl+C did, told on the tool's thread (the cancel handler acts on its own).
enum CancelNotice : uintptr_t {
    CANCEL_JOB = 0,          // the running job is being stopped
    STOP_AFTER_DEVICE = 1,   // a loop ends once the current device is done
};

class StatusSink {
public:
    // `code`: 0 to 100 the current file's progress, else a kStatus... code (writer_api.h).
    virtual void OnStatus(const std::string& text, intptr_t code) = 0;
    virtual void OnCancelRequest(CancelNotice notice) = 0;
    virtual void OnBoxes() = 0;

protected:
    ~StatusSink() = default;
};
