/*
 * Polls the session for the letters present until the wanted device has come or gone, and returns
 * an error text if the look itself fails. Both waits look before they sleep, and show their line
 * only once a first look has not settled the matter.
 */
#include "device_wait.h"

#include "stopwatch.h"

namespace {

constexpr DWORD kPollMs = 500;

std::string Where(char drive) { return drive ? std::string("on ") + drive + ":" : "on any drive"; }

}  // namespace

WaitResult WaitForArrival(ToolSession& session, ProgressView& view, char drive, unsigned seconds,
                          const std::atomic<bool>& stop, const std::string& note)
{
    WaitResult result;
    const Stopwatch clock;
    bool shown = false;
    while (!stop) {
        const std::string present = session.Present(result.error);
        if (!result.error.empty())
            break;
        // With "EG" present, drive 0 takes 'E', the first letter, and drive 'G' takes 'G'; drive
        // 'F' goes on waiting.
        if (!present.empty() && (!drive || present.find(drive) != std::string::npos)) {
            result.letter = drive ? drive : present[0];
            break;
        }
        // Tested after the look, so a device that arrives during the last sleep still counts.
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
        const std::string present = session.Present(result.error);
        if (!result.error.empty() || present.find(drive) == std::string::npos)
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
