#include "message_box_log.h"

#include "framework/lock.h"

namespace {

// The first button of a box's button set: what pressing Enter on it gives.
int FirstButton(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

}  // namespace

MessageBoxLog::MessageBoxLog(HMODULE module)
    : m_answer(false), m_hook(this, module, "USER32.dll", "MessageBoxA", &MessageBoxLog::Replacement)
{
}

MessageBoxLog::MessageBoxLog(HMODULE module, HWND window, UINT notice)
    : m_answer(true), m_window(window), m_notice(notice),
      m_hook(this, module, "USER32.dll", "MessageBoxA", &MessageBoxLog::Replacement)
{
}

std::vector<BoxCall> MessageBoxLog::calls() const
{
    CLock guard(m_lock);
    return m_calls;
}

std::vector<BoxCall> MessageBoxLog::Take()
{
    CLock guard(m_lock);
    std::vector<BoxCall> taken(m_calls.begin() + static_cast<std::ptrdiff_t>(m_taken), m_calls.end());
    m_taken = m_calls.size();
    return taken;
}

int WINAPI MessageBoxLog::Replacement(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    bool answer = false;
    {
        Hook::Use use;
        answer = use.owner() && use.owner()->m_answer;
    }
    // Shown outside the hold: the box waits for whoever presses it.
    const int result = answer ? FirstButton(type) : Hook::Original()(owner, text, caption, type);
    Hook::Use use;
    if (MessageBoxLog* self = use.owner())
        self->Record({owner, text ? text : "", caption ? caption : "", type, result});
    return result;
}

void MessageBoxLog::Record(BoxCall call)
{
    {
        CLock guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    if (m_answer)
        PostMessageA(m_window, m_notice, 0, 0);
}
