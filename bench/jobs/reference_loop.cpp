/*
 * Runs a derived loop's work on its own thread and gives it the status posts and file handles it
 * needs, through the DLL's import entries. Start creates the thread, which pins itself and calls
 * Run; Wait joins it.
 */
#include "reference_loop.h"

#include <cstring>

#include "TolvaWriter.h"
#include "cpu_pinning.h"

// Does nothing without a thread, so it may be called again, as the destructors do.
void ReferenceLoop::Wait()
{
    if (!m_thread)
        return;
    WaitForSingleObject(m_thread.Get(), INFINITE);
    m_thread.Reset();
}

bool ReferenceLoop::Start()
{
    m_thread.Reset(CreateThread(nullptr, 0, &ReferenceLoop::Entry, this, 0, nullptr));
    return bool(m_thread);
}

DWORD WINAPI ReferenceLoop::Entry(LPVOID loop)
{
    PinWorkThread();  // from its first call on, where the job's worker runs
    static_cast<ReferenceLoop*>(loop)->Run();
    return 0;
}

void ReferenceLoop::Post(const char* text, LPARAM code)
{
    // Longer text is cut to 511 characters to leave room for the terminator.
    size_t n = strnlen(text, sizeof(m_status) - 1);
    std::memcpy(m_status, text, n);
    m_status[n] = '\0';
    m_probes.Post(m_host, WM_DOWNLOAD_STATUS, reinterpret_cast<WPARAM>(m_status), code);
}

void ReferenceLoop::PostProgress(const char* text, DWORD done, DWORD total)
{
    // The product needs 64 bits: 50000000 bytes times 100 no longer fits a DWORD. An empty file
    // reports 0.
    const LPARAM percent =
        total == 0 ? 0 : static_cast<LPARAM>(static_cast<unsigned long long>(done) * 100 / total);
    // A file's first 0 follows the last file's 100, so it and every final 100 still post.
    if (m_progressOnChange && percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    Post(text, percent);
}

HANDLE ReferenceLoop::OpenForReading(const std::string& path) const
{
    return m_probes.CreateFile(path.c_str(), GENERIC_READ, 0, OPEN_EXISTING);
}

HANDLE ReferenceLoop::CreateForWriting(const std::string& path) const
{
    return m_probes.CreateFile(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
}
