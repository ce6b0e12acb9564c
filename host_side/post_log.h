// Records every PostMessageA call of a module at its import table, on the posting
// thread, with the status text as it stood at that moment (the host reads the shared
// text later, when a faster worker may have replaced it). The records keep the order in
// which the messages were posted. A host takes the status messages to its window as they
// arrive; a test can hang one action on the first post that matches a rule, run on the
// posting thread after the post.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/lock.h"
#include "host_window.h"
#include "import_hook.h"

struct PostCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // the text WPARAM points at, for status messages to the host
    BOOL posted;       // what the system's PostMessageA returned
};

class PostLog {
public:
    PostLog(HMODULE module, HWND host);
    ~PostLog() = default;
    PostLog(const PostLog&) = delete;
    PostLog& operator=(const PostLog&) = delete;

    bool active() const { return m_hook.active(); }
    std::vector<PostCall> calls() const;
    // The status messages to the host, with their texts as posted.
    std::vector<StatusMessage> statuses() const;
    // The same as "text|code" lines, in order.
    std::vector<std::string> hostStatus() const;
    // The progress posted to windows other than the host (a modal job's own dialog), as
    // "transferred/total" lines.
    std::vector<std::string> dialogProgress() const;
    size_t size() const;

    // The oldest status message that reached the host's queue and was not taken yet, as
    // posted; false when none is waiting.
    bool TakeStatus(StatusMessage& status);

    using Rule = std::function<bool(const PostCall&)>;
    using Action = std::function<void(const PostCall&)>;
    void OnFirst(Rule rule, Action action);

private:
    using PostFn = decltype(&PostMessageA);
    using Hook = ImportHook<PostLog, PostFn>;

    static BOOL WINAPI Replacement(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Posts and records the call; gives the action it set off, if any.
    Action Post(PostCall& call, PostFn post);

    HWND m_host;  // not owned
    mutable CCriticalSection m_lock;
    std::vector<PostCall> m_calls;
    size_t m_nextStatus = 0;  // where TakeStatus looks from
    Rule m_rule;
    Action m_action;
    Hook m_hook;  // last: removed first, while the records still stand
};
