// Records every PostMessageA call of a module at its import table, as the module made
// it: a status message's text is read at the moment of posting, before a later message
// can replace it in the shared buffer. Calls go on to the real function.
#pragma once
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "import_patch.h"

struct PostedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // WM_DOWNLOAD_STATUS to the host: the text WPARAM pointed at
};

class PostLog {
public:
    PostLog(HMODULE module, HWND host);
    ~PostLog();
    PostLog(const PostLog&) = delete;
    PostLog& operator=(const PostLog&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    std::vector<PostedMessage> calls() const;
    // The status messages to the host as "text|code", in order.
    std::vector<std::string> hostStatus() const;
    // The progress posted to windows other than the host as "transferred/total".
    std::vector<std::string> dialogProgress() const;

private:
    static BOOL WINAPI Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_host;
    std::unique_ptr<ImportPatch> m_patch;
    mutable std::mutex m_lock;
    std::vector<PostedMessage> m_calls;
};
