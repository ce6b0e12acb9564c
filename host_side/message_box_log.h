// Records every MessageBoxA call that a module makes (owner, text, caption, style,
// result), patched at the module's import table. The box is shown as the module asked;
// or, for a host that nobody watches, answered at once with its first button, as Enter
// would answer it, with a notice posted to the host's window after each box.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "framework/lock.h"
#include "import_hook.h"

struct BoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int result;
};

class MessageBoxLog {
public:
    // Passes each box on to the real message box.
    explicit MessageBoxLog(HMODULE module);
    // Answers each box with its first button, then posts `notice` to `window`.
    MessageBoxLog(HMODULE module, HWND window, UINT notice);
    ~MessageBoxLog() = default;
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    bool active() const { return m_hook.active(); }
    std::vector<BoxCall> calls() const;
    // The calls since the previous Take, oldest first.
    std::vector<BoxCall> Take();

private:
    using MessageBoxFn = decltype(&MessageBoxA);
    using Hook = ImportHook<MessageBoxLog, MessageBoxFn>;

    static int WINAPI Replacement(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    void Record(BoxCall call);

    const bool m_answer;  // answers boxes instead of showing them
    const HWND m_window = nullptr;  // where the notices go; not owned
    const UINT m_notice = 0;
    mutable CCriticalSection m_lock;
    std::vector<BoxCall> m_calls;
    size_t m_taken = 0;
    Hook m_hook;  // last: removed first, while the records still stand
};
