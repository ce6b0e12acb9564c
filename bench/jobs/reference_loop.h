// What a fair ceiling shares with the job it stands beside: a thread of its own, the
// status text copied into a 512-byte buffer and one post per status to the host, and
// the file handles, all through the DLL's own import entries where the DLL has them.
// Beside a job run with HOST_OPTION_PROGRESS_ON_CHANGE, the loop posts its progress the
// same way: only when the percentage differs from the last one it posted.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "dll_probes.h"
#include "framework/handle.h"

class ReferenceLoop {
public:
    ReferenceLoop(const DllProbes& probes, HWND host, bool progressOnChange)
        : m_probes(probes), m_host(host), m_progressOnChange(progressOnChange)
    {
    }
    virtual ~ReferenceLoop() { Wait(); }
    ReferenceLoop(const ReferenceLoop&) = delete;
    ReferenceLoop& operator=(const ReferenceLoop&) = delete;

    bool Start();  // false when the thread cannot be created
    // Waits for the thread's end; the owner calls it before the loop's members go.
    void Wait();

protected:
    // The loop's work on its thread; it ends with its last post.
    virtual void Run() = 0;

    // Copies `text` into the status buffer and posts its address with `code`.
    void Post(const char* text, LPARAM code);
    void PostProgress(const char* text, DWORD done, DWORD total);

    HANDLE OpenForReading(const std::string& path) const;
    HANDLE CreateForWriting(const std::string& path) const;
    const DllProbes& probes() const { return m_probes; }

private:
    static DWORD WINAPI Entry(LPVOID loop);

    const DllProbes& m_probes;
    HWND m_host;  // not owned
    const bool m_progressOnChange;
    LPARAM m_lastPercent = -1;  // the last percentage posted
    CHandle m_thread;
    char m_status[512] = {};
};
