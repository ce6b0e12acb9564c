#include "linux/library/callback_notifier.h"

namespace linuxside {

namespace {

constexpr int PERCENT_DONE = 100;

// done x 100 / total, rounded down, for any 32-bit counts; 0 for an empty file.
int Percent(uint32_t done, uint32_t total)
{
    return total == 0 ? 0 : static_cast<int>(static_cast<uint64_t>(done) * PERCENT_DONE / total);
}

}  // namespace

void CallbackNotifier::TellPercent(int percent)
{
    // Each file starts at 0 after the previous one's 100: every file's first 0 and last
    // 100 are changes and are told.
    if ((m_hostOptions & HOST_OPTION_PROGRESS_ON_CHANGE) && percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    m_callback.Tell(m_text.c_str(), percent);
}

void CallbackNotifier::Progress(uint32_t done, uint32_t total) { TellPercent(Percent(done, total)); }

void CallbackNotifier::FileDone(uint32_t) { TellPercent(PERCENT_DONE); }

void CallbackNotifier::Failure(const char* text)
{
    if (m_hooks.beforeFailure)
        m_hooks.beforeFailure(text);
    m_callback.Tell(text, TOLVA_STATUS_FAILED);
}

void CallbackNotifier::End(const core::JobEnd& end)
{
    // A mode that names no operation has no final text: nothing is told, as the DLL
    // posts nothing then.
    const std::string text = StatusText(end.text);
    const bool told = end.text != nullptr;
    if (m_hooks.beforeLast)
        m_hooks.beforeLast(end);
    if (told)
        m_callback.Tell(text.c_str(), end.succeeded ? TOLVA_STATUS_SUCCEEDED : TOLVA_STATUS_FAILED);
}

}  // namespace linuxside
