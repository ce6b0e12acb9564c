// CallbackNotifier: the core's notifier for a job of the Linux library. It tells the
// host what the DLL posts to a modeless host that asked for no boxes: the status text
// with the percentage of the current file (only when it changes, with
// HOST_OPTION_PROGRESS_ON_CHANGE), each failure text with TOLVA_STATUS_FAILED and the
// job's end with its final text; a success box's text is not told, as a host without
// boxes is not shown it.
#pragma once
#include <functional>
#include <string>

#include "core/notifier.h"
#include "linux/library/status_callback.h"

namespace linuxside {

class CallbackNotifier : public core::Notifier {
public:
    struct Hooks {
        // Runs just before the job's last status is told: the report is published, and
        // the job counts as over for its host.
        std::function<void(const core::JobEnd& end)> beforeLast;
        // Runs just before a failure text is told: notices of what the failure follows
        // from (the nodes a search could not open).
        std::function<void(const char* failure)> beforeFailure;
    };

    CallbackNotifier(StatusCallback callback, unsigned hostOptions, Hooks hooks)
        : m_callback(callback), m_hostOptions(hostOptions), m_hooks(std::move(hooks))
    {
    }

    void Caption(const char*) override {}
    void Status(const char* text) override { m_text = StatusText(text); }
    void Progress(uint32_t done, uint32_t total) override;
    void FileDone(uint32_t total) override;
    void Failure(const char* text) override;
    void End(const core::JobEnd& end) override;

private:
    void TellPercent(int percent);

    const StatusCallback m_callback;
    const unsigned m_hostOptions;
    const Hooks m_hooks;
    std::string m_text;
    int m_lastPercent = -1;  // the last percentage told in this job
};

}  // namespace linuxside
