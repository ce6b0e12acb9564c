/*
 * While a log lives, the module's MessageBoxA import leads to a static function, which finds the
 * log through a global pointer and stores the arguments with the button chosen.
 */
#include "harness/message_box_log.h"

namespace {
MessageBoxLog* g_log = nullptr;  // the active log; one at a time
using MessageBoxFn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
MessageBoxFn g_real = nullptr;
}

MessageBoxLog::MessageBoxLog(HMODULE module)
{
    g_log = this;
    m_patch = std::make_unique<ImportPatch>(module, "USER32.dll", "MessageBoxA",
                                            reinterpret_cast<const void*>(&MessageBoxLog::Replacement));
    g_real = m_patch->active() ? m_patch->original_as<MessageBoxFn>() : &MessageBoxA;
}

MessageBoxLog::~MessageBoxLog()
{
    m_patch.reset();
    g_log = nullptr;
}

std::vector<BoxCall> MessageBoxLog::calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

int WINAPI MessageBoxLog::Replacement(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // The call returns when the box is closed, so an open box is not in calls() yet, and m_lock is
    // free meanwhile.
    int result = g_real(owner, text, caption, type);
    if (MessageBoxLog* log = g_log) {
        std::lock_guard<std::mutex> guard(log->m_lock);
        log->m_calls.push_back({owner, text ? text : "", caption ? caption : "", type, result});
    }
    return result;
}
