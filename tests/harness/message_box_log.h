// Records every MessageBoxA call that a module makes (owner, text, caption, style),
// patched at the module's import table, and passes it on to the real message box.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "import_patch.h"

struct BoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int result;
};

class MessageBoxLog {
public:
    explicit MessageBoxLog(HMODULE module);
    ~MessageBoxLog();
    MessageBoxLog(const MessageBoxLog&) = delete;
    MessageBoxLog& operator=(const MessageBoxLog&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    std::vector<BoxCall> calls() const;

private:
    static int WINAPI Replacement(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

    std::unique_ptr<ImportPatch> m_patch;
    mutable std::mutex m_lock;
    std::vector<BoxCall> m_calls;
};
