#include "dll_job_host.h"

#include "disk_targets.h"
#include "status_reader.h"

namespace {

// Presses Cancel on the job dialog of a modal run: it belongs to this thread; the
// DLL's message boxes belong to the job's worker and stay untouched.
BOOL CALLBACK PressCancel(HWND hwnd, LPARAM)
{
    char className[16];
    if (GetClassNameA(hwnd, className, sizeof className) && lstrcmpA(className, "#32770") == 0)
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

const char* NullWhenEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

}  // namespace

int DllJobHost::Call(const JobPlan& plan, bool modal)
{
    const HWND host = m_window.hwnd();
    const int wait = modal ? 1 : 0;
    if (!plan.IsDeviceJob()) {
        const DiskCall& d = plan.disk;
        return m_dll.WriteToRemovableDisk(d.diskName.c_str(), 0, "", "", d.image1.c_str(),
                                          static_cast<int>(d.image2Offset), NullWhenEmpty(d.image2),
                                          static_cast<int>(d.image2Length), NullWhenEmpty(d.image3), host, 0, 0, wait);
    }
    const DeviceCall& c = plan.device;
    // The exports take the two names as char*; they read them and keep copies.
    std::string ubp = c.ubpFile;
    std::string writer = c.writerFile;
    if (c.hasBase)
        return m_dll.Write(c.flags, ubp.data(), writer.data(), c.sysImage1.c_str(), c.sysImage1Sectors,
                           NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, static_cast<int>(c.sysDiskBase), host,
                           c.mode, static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), wait);
    return m_dll.WriteSysDiskOnly(c.flags, ubp.data(), writer.data(), c.sysImage1.c_str(), c.sysImage1Sectors,
                                  NullWhenEmpty(c.sysImage2), c.sysImage2Sectors, host, c.mode,
                                  static_cast<int>(c.diskOffset), static_cast<int>(c.ubpAddress), wait);
}

bool DllJobHost::Ended(int kind) { return m_dll.WaitForJobEnd(kind, 0, nullptr) == TOLVA_JOB_ENDED; }

uint32_t DllJobHost::LastSerial(int kind)
{
    DWORD serial = 0;
    m_dll.WaitForJobEnd(kind, 0, &serial);
    return serial;
}

bool DllJobHost::Report(TOLVA_JOB_REPORT& report)
{
    report.cbSize = sizeof report;
    return m_dll.GetJobReport(&report) == 0;
}

void DllJobHost::Deliver(uint32_t milliseconds)
{
    if (milliseconds)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    PumpWaitingMessages();
}

void DllJobHost::CancelModal() { EnumThreadWindows(GetCurrentThreadId(), &PressCancel, 0); }

std::vector<std::string> DllJobHost::AnsweredBoxes()
{
    std::vector<std::string> lines;
    if (m_boxes)
        for (const BoxCall& box : m_boxes->Take())
            lines.push_back(OneLine(box.caption) + ": " + OneLine(box.text));
    return lines;
}

std::string DllJobHost::DiskReason()
{
    const std::string reason = DiskLibraryReason();
    return reason.empty() ? "" : "USBDisk.dll: " + reason;
}
