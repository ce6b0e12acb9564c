/*
 * Runs the station's loop on Windows by giving RunStationLoop a LoopSide that translates between
 * device names such as "E:" and the drive letters that the session, the lock and the window work
 * with. WaitForArrival makes a name from a letter, and the methods that get a name take its first
 * character back, so they need a name that is not empty. One session serves every device of the
 * loop: Prepare writes the device's identity and log into the session's record, and Context then
 * hands that same record to the plan. The lock given to one arrival wait is released only when the
 * next one begins.
 */
#include "line_loop.h"

#include "console_cancel.h"
#include "device_identity.h"
#include "device_wait.h"
#include "drive_lock.h"
#include "station_loop.h"

namespace {

// The loop's side on Windows: devices by drive letter, their locks, the console's
// cancel, and the notices posted to the tool's window.
class DriveLoop : public LoopSide {
public:
    explicit DriveLoop(ToolSession& session) : m_session(session) {}

    Arrival WaitForArrival(ProgressView& view, const std::atomic<bool>& stop, const std::string& note) override
    {
        // Let go here and not at departure: what the last wait left in the lock stays through the
        // plan and through WaitForDeparture, until the loop looks for its next device.
        m_lock.Release();
        // The leading :: is needed: inside the class the plain name finds this member, which hides
        // the free function of the same name.
        const WaitResult w = ::WaitForArrival(m_session, view, m_session.line.options.drive, 0, stop, note, m_lock);
        Arrival arrival;
        // No letter must become an empty name. Name(0) would give a zero character and a colon, a
        // string that is not empty and would pass for a device.
        arrival.device = w.letter ? Name(w.letter) : "";
        for (char busy : w.busy)
            arrival.busy.push_back(Name(busy));
        arrival.error = w.error;
        return arrival;
    }

    std::string WaitForDeparture(ProgressView& view, const std::string& device, const std::atomic<bool>& stop) override
    {
        // The leading :: picks the free function again; of its result only the error text goes on
        // to the loop.
        return ::WaitForDeparture(m_session, view, device[0], stop).error;
    }

    // Its identity for the records and, with --log-dir, its log.
    std::string Prepare(const std::string& device, unsigned number, DeviceLog& log) override
    {
        const char letter = device[0];
        // The choice comes first: when it is refused, the record is left untouched and no log is
        // opened.
        if (!m_session.Select(letter))
            return "TolvaWriter.dll refused the device choice " + device;
        m_session.record.identity = IdentifyDevice(letter);
        // The record is used again for each device, so the last device's log path is cleared
        // before the returns below. Without --log-dir, or when the log does not open, the record
        // then names no log instead of an earlier device's.
        m_session.record.logFile.clear();
        const RunOptions& options = m_session.line.options;
        if (options.logDir.empty())
            return "";
        // The log gets the bare letter, without the colon that Name adds, and the device's number
        // as text. Its path enters the record only once Open has reported no problem.
        if (std::string problem =
                log.Open(options.logDir, m_session.record.runId, std::string(1, letter), std::to_string(number));
            !problem.empty())
            return problem;
        m_session.record.logFile = log.path();
        return "";
    }

    void RecordBusy(const std::string& device) override
    {
        // A busy device is recorded by its letter alone; neither Select nor Prepare is called for
        // it here.
        m_session.RecordDevice(device[0], "busy", "the device on " + device + " is being driven by another tolvawrite");
    }

    PlanContext Context(const std::string& device) override
    {
        // Takes the session's record as it stands, so Prepare has to run first for the plan to
        // carry this device's identity and log path.
        return {m_session.line.options, m_session.record, m_session.host, ToolSession::WhereOn(device[0])};
    }

    // PostMessage queues the notice and returns without waiting for the window to handle it, so a
    // caller on another thread, as a Windows console handler is, does not block. The notice
    // travels as the message's wParam.
    void Notify(CancelNotice notice) override { PostMessageA(m_session.window.hwnd(), WM_TOOL_CANCEL, notice, 0); }

    std::shared_ptr<void> HandleCancel(std::function<bool(int press)> onPress) override
    {
        // A shared_ptr<void> made from make_shared still destroys the object as a ConsoleCancel.
        // It lives until the caller drops the last copy, so the caller has to keep the pointer for
        // as long as it wants the presses.
        return std::make_shared<ConsoleCancel>(std::move(onPress));
    }

private:
    // 'E' gives "E:"; device[0] in the methods above undoes it.
    static std::string Name(char letter) { return std::string(1, letter) + ":"; }

    // Not owned: the session has to outlive this object, as it does in RunLoop, where the side is
    // a local.
    ToolSession& m_session;
    DriveLock m_lock;
};

}  // namespace

std::string BigLine(char letter, bool passed, unsigned passes, unsigned failures, const std::string& why)
{
    // The std::string argument selects the overload that takes a device name, so this does not
    // call itself.
    return BigLine(std::string(1, letter) + ":", passed, passes, failures, why);
}

int RunLoop(ToolSession& session, const std::vector<JobPlan>& plans, ProgressView& view)
{
    // A local is enough: the side is used only inside the call below, and the lock it holds goes
    // with it when the loop ends.
    DriveLoop side(session);
    return RunStationLoop(side, session.line.options, plans, view);
}
