// Records every PostMessageA call of a module at its import table, on the posting
// thread, with the status text as it stood at that moment (the host reads the shared
// text later, when a faster worker may have replaced it). A test can hang one action on
// the first post that matches a rule; it runs on the posting thread, after the post.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "harness/host_window.h"
#include "import_patch.h"

struct PostCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // the text WPARAM points at, for status messages to the host
};

class PostLog {
public:
    PostLog(HMODULE module, HWND host);
    ~PostLog();
    PostLog(const PostLog&) = delete;
    PostLog& operator=(const PostLog&) = delete;

    bool active() const { return m_patch && m_patch->active(); }
    std::vector<PostCall> calls() const;
    // The status messages to the host, with their texts as posted.
    std::vector<StatusMessage> statuses() const;
    // The same as "text|code" lines, in order.
    std::vector<std::string> hostStatus() const;
    // The progress posted to windows other than the host (a modal job's own dialog), as
    // "transferred/total" lines.
    std::vector<std::string> dialogProgress() const;
    size_t size() const;

    using Rule = std::function<bool(const PostCall&)>;
    using Action = std::function<void(const PostCall&)>;
    void OnFirst(Rule rule, Action action);

private:
    static BOOL WINAPI Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    BOOL Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_host;  // not owned
    std::unique_ptr<ImportPatch> m_patch;
    mutable std::mutex m_lock;
    std::vector<PostCall> m_calls;
    Rule m_rule;
    Action m_action;
};
