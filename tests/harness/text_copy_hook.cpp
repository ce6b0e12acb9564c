#include "harness/text_copy_hook.h"

#include "framework/lock.h"

namespace {
TextCopyHook* g_hook = nullptr;  // the active hook; one at a time
using IsLeadByteFn = BOOL(WINAPI*)(BYTE);
IsLeadByteFn g_real = nullptr;
}  // namespace

TextCopyHook::TextCopyHook(HMODULE module)
{
    g_hook = this;
    m_patch = std::make_unique<ImportPatch>(module, "KERNEL32.dll", "IsDBCSLeadByte",
                                            reinterpret_cast<const void*>(&TextCopyHook::Replacement));
    g_real = m_patch->active() ? m_patch->original_as<IsLeadByteFn>() : &IsDBCSLeadByte;
}

TextCopyHook::~TextCopyHook()
{
    m_patch.reset();
    g_hook = nullptr;
}

void TextCopyHook::ArmOnThisThread(char first, std::function<void()> action)
{
    CLock guard(m_lock);
    m_thread = GetCurrentThreadId();
    m_first = static_cast<BYTE>(first);
    m_action = std::move(action);
}

bool TextCopyHook::fired() const
{
    CLock guard(m_lock);
    return m_fired;
}

BOOL WINAPI TextCopyHook::Replacement(BYTE character)
{
    if (g_hook)
        g_hook->Measure(character);
    return g_real(character);
}

void TextCopyHook::Measure(BYTE character)
{
    std::function<void()> action;
    {
        CLock guard(m_lock);
        if (!m_action || GetCurrentThreadId() != m_thread || character != m_first)
            return;
        action = std::move(m_action);
        m_action = nullptr;
        m_fired = true;
    }
    action();
}
