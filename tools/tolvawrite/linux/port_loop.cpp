#include "port_loop.h"

#include "port_wait.h"
#include "signal_cancel.h"
#include "station_loop.h"
#include "usb_ports.h"

namespace {

class PortLoop : public LoopSide {
public:
    PortLoop(NativeSession& session, std::string port) : m_session(session), m_port(std::move(port)) {}

    Arrival WaitForArrival(ProgressView& view, const std::atomic<bool>& stop, const std::string& note) override
    {
        m_lock.Release();
        const PortArrival found = WaitForPort(m_session, view, m_lock, stop, m_port, 0, note);
        return {found.found ? found.device.port : "", found.busy, found.error};
    }

    std::string WaitForDeparture(ProgressView& view, const std::string& device, const std::atomic<bool>& stop) override
    {
        ::WaitForDeparture(m_session, view, device, stop);
        return "";
    }

    std::string Prepare(const std::string& device, unsigned number, DeviceLog& log) override
    {
        if (!m_session.Select(DescribePort(m_session.view, device)))
            return "libtolvawriter refused the device choice " + device;
        m_session.record.logFile.clear();
        const RunOptions& options = m_session.line.options;
        if (options.logDir.empty())
            return "";
        if (std::string problem = log.Open(options.logDir, m_session.record.runId, device, std::to_string(number));
            !problem.empty())
            return problem;
        m_session.record.logFile = log.path();
        return "";
    }

    void RecordBusy(const std::string& device) override
    {
        m_session.RecordDevice(DescribePort(m_session.view, device), "busy", BusyReason(device));
    }

    PlanContext Context(const std::string& device) override
    {
        return {m_session.line.options, m_session.record, m_session.host, "on " + device};
    }

    void Notify(CancelNotice notice) override { m_session.host.Notify(notice); }

    std::shared_ptr<void> HandleCancel(std::function<bool(int press)> onPress) override
    {
        return std::make_shared<SignalCancel>(std::move(onPress));
    }

private:
    NativeSession& m_session;
    std::string m_port;  // empty: any
    PortLock m_lock;
};

}  // namespace

int RunPortLoop(NativeSession& session, const std::vector<JobPlan>& plans, ProgressView& view, const std::string& port)
{
    PortLoop side(session, port);
    return RunStationLoop(side, session.line.options, plans, view);
}
