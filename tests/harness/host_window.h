// A host's window for modeless jobs: it receives WM_DOWNLOAD_STATUS on the test's
// thread and records each message with the status text as it read at arrival.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct StatusMessage {
    std::string text;
    LPARAM code;
};

class HostWindow {
public:
    // `readsTexts` false: a host that may unload the DLL, whose text buffer then goes
    // with it, records the codes alone (with empty texts).
    explicit HostWindow(bool readsTexts = true);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND hwnd() const { return m_hwnd; }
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
    bool m_bReadsTexts;
    std::vector<StatusMessage> m_messages;
};

// Pumps the calling thread's messages for `ms`.
void PumpMessages(DWORD ms);

// Formats the recorded messages for a failure report.
std::string Describe(const std::vector<StatusMessage>& messages);
