// The host of every run, the DLL's jobs and their reference loops alike: one window on
// the bench's main thread that takes the status messages as a lean host does (it reads
// the text and the code, keeps nothing per message), and pumps until a job's last
// message, sampling the process's memory on a timer meanwhile.
#pragma once
#include <windows.h>

#include <functional>

#include "memory_meter.h"

// What the bench itself posts to the host window: the waiting caller has work to do.
constexpr UINT WM_BENCH_CALL = WM_APP + 1;

class BenchHost {
public:
    BenchHost();
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    HWND hwnd() const { return m_hwnd; }
    // Pumps until a final status arrives; its code (STATUS_FAILED or STATUS_SUCCEEDED),
    // or 0 when none came in ten minutes.
    // `memory` is sampled every few hundred milliseconds meanwhile.
    LPARAM WaitForFinal(MemoryRange& memory);
    // Pumps until `count` final statuses have arrived (false when they did not in ten
    // minutes), calling `onCall` for every WM_BENCH_CALL meanwhile.
    bool WaitForFinals(MemoryRange& memory, int count, const std::function<void()>& onCall);
    long messages() const { return m_messages; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;          // owned
    MemoryRange* m_memory = nullptr;  // not owned; set while waiting
    const std::function<void()>* m_onCall = nullptr;  // not owned; set while waiting
    LPARAM m_final = 0;  // the last final status
    int m_finals = 0;
    long m_messages = 0;
    size_t m_textBytes = 0;  // what the host read of the texts, so that reading is not optimised away
};
