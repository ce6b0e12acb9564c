#include "device_wait.h"

#include "arrival_watch.h"
#include "stopwatch.h"

namespace {

constexpr DWORD kPollMs = 500;

std::string Where(char drive) { return drive ? std::string("on ") + drive + ":" : "on any drive"; }

// Takes the first free device of `present` (on `drive` only, when given); says each one
// passed over the first time it is seen busy.
char TakeFree(ToolSession& session, ProgressView& view, const std::string& present, char drive, DriveLock& lock,
              WaitResult& result)
{
    for (char letter : present) {
        if (drive && letter != drive)
            continue;
        bool busy = false;
        const std::string problem = lock.Take(letter, session.LockPath(letter), busy);
        if (problem.empty())
            return letter;
        if (!busy) {
            result.error = problem;
            return 0;
        }
        if (result.busy.find(letter) == std::string::npos) {
            result.busy += letter;
            view.Message(std::string("  passed over ") + letter + ": busy (driven by another tolvawrite)");
        }
    }
    return 0;
}

}  // namespace

WaitResult WaitForArrival(ToolSession& session, ProgressView& view, char drive, unsigned seconds,
                          const std::atomic<bool>& stop, const std::string& note, DriveLock& lock)
{
    WaitResult result;
    const Stopwatch clock;
    ArrivalWatch watch;
    bool shown = false;
    while (!stop) {
        const std::string volumes = session.Volumes();
        // The drives not to probe: others than the one asked for, and those that another
        // run still holds (their lock tells when they are free).
        std::string skip;
        for (char l = 'C'; l <= 'Z'; ++l) {
            if ((drive && l != drive) ||
                (result.busy.find(l) != std::string::npos && DriveBusy(l, session.LockPath(l))))
                skip += l;
        }
        const std::string candidates = watch.Candidates(volumes, skip);
        std::string present;
        if (!candidates.empty()) {
            present = LettersAmong(session.Probe(volumes, result.error), candidates);
            if (!result.error.empty())
                break;
            watch.Probed(candidates, present);
        }
        const size_t busyBefore = result.busy.size();
        result.letter = TakeFree(session, view, present, drive, lock, result);
        if (result.letter || !result.error.empty())
            break;
        // A line said what was passed over: the waiting line starts again below it.
        if (result.busy.size() != busyBefore)
            shown = false;
        if (seconds && clock.Seconds() >= seconds)
            break;
        if (!shown) {
            view.BeginWait("waiting for a Tolva device " + Where(drive) + note);
            shown = true;
        }
        Sleep(kPollMs);
        view.Tick();
    }
    view.EndFile();
    return result;
}

WaitResult WaitForDeparture(ToolSession& session, ProgressView& view, char drive, const std::atomic<bool>& stop)
{
    WaitResult result;
    bool shown = false;
    while (!stop) {
        // The volume tells: no probe goes to the other drives' devices meanwhile.
        if (session.Volumes().find(drive) == std::string::npos)
            break;
        if (!shown) {
            view.BeginWait(std::string("take the device off ") + drive + ": to go on");
            shown = true;
        }
        Sleep(kPollMs);
        view.Tick();
    }
    view.EndFile();
    return result;
}
