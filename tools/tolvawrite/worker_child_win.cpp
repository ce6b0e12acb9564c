#include <windows.h>

#include "host_system.h"
#include "worker_child.h"
#include "worker_process.h"

namespace {

class WindowsWorker : public WorkerChild {
public:
    std::string Start(const std::string& program, const std::vector<std::string>& args, LineHandler onLine) override
    {
        return m_process.Start(program, args, std::move(onLine));
    }
    void Cancel() override { m_process.Cancel(); }
    int Finish() override { return static_cast<int>(m_process.Finish()); }
    HANDLE process() const { return m_process.process(); }

private:
    WorkerProcess m_process;
};

}  // namespace

std::unique_ptr<WorkerChild> NewWorkerChild() { return std::make_unique<WindowsWorker>(); }

int WaitForWorkerEnd(const std::vector<WorkerChild*>& running, unsigned milliseconds)
{
    std::vector<HANDLE> processes;
    for (WorkerChild* w : running)
        processes.push_back(static_cast<WindowsWorker*>(w)->process());
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, milliseconds);
    // A wait that fails returns at once: the caller's loop must not spin on it.
    if (r == WAIT_FAILED)
        Sleep(milliseconds);
    return r < WAIT_OBJECT_0 + processes.size() ? static_cast<int>(r - WAIT_OBJECT_0) : -1;
}

std::string WorkerProgram() { return ProgramFolder() + "tolvawrite.exe"; }
