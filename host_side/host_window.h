// A host's window for modeless jobs: it receives WM_DOWNLOAD_STATUS on the thread that
// created it and records each message with the status text as it read at arrival. A
// host that acts on its messages as they come gives the window a handler.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct StatusMessage {
    std::string text;
    LPARAM code;
};

class HostWindow {
public:
    // Sees every message the window gets, a status message after it was recorded; true
    // when it handled the message.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

    // A top-level window that is never shown; with `parent` HWND_MESSAGE, a message-only one.
    explicit HostWindow(HWND parent = nullptr) : HostWindow(parent, true) {}
    // `readsTexts` false: a host that may unload the DLL, whose text buffer then goes
    // with it, records the codes alone (with empty texts).
    explicit HostWindow(bool readsTexts) : HostWindow(nullptr, readsTexts) {}
    HostWindow(HWND parent, bool readsTexts);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
    void SetHandler(Handler handler) { m_handler = std::move(handler); }
    const std::vector<StatusMessage>& messages() const { return m_messages; }
    // The codes alone, in order.
    std::vector<LPARAM> codes() const;
    // The messages with this code.
    std::vector<std::string> textsWith(LPARAM code) const;

    // Pumps this thread's messages until a final code (-1 or -2) has arrived during this
    // call and no further message for `settleMs`, or until `timeoutMs`; true when one did.
    // Messages recorded before the call do not count: a window that served an earlier
    // job already holds that job's final.
    bool WaitForFinal(DWORD timeoutMs = 60000, DWORD settleMs = 300);
    // Pumps this thread's messages for `ms`.
    void Pump(DWORD ms);
    // Pumps until `count` messages have arrived or `timeoutMs` passed.
    bool WaitForCount(size_t count, DWORD timeoutMs = 60000);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool HasFinal(size_t from) const;  // a final code among the messages from index `from`

    HWND m_hwnd = nullptr;  // owned
    bool m_bReadsTexts = true;
    std::vector<StatusMessage> m_messages;
    Handler m_handler;
};

// The status text behind a WM_DOWNLOAD_STATUS WPARAM, bounded by the DLL's 512-byte buffer.
std::string StatusText(WPARAM wParam);

// Dispatches every message waiting for the calling thread.
void PumpWaitingMessages();

// Pumps the calling thread's messages for `ms`.
void PumpMessages(DWORD ms);

// Formats the recorded messages for a failure report.
std::string Describe(const std::vector<StatusMessage>& messages);
