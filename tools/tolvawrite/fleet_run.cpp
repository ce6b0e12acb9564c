#include "fleet_run.h"

#include <cstdio>

#include "console_cancel.h"
#include "device_list.h"
#include "drive_lock.h"
#include "fleet.h"

namespace {

// The devices present that this run leaves alone, each recorded: "F: busy, H: no answer
// to the probe".
std::string PassOver(ToolSession& session, std::string& letters)
{
    std::string free, said;
    for (char l : letters) {
        if (DriveBusy(l, session.LockPath(l))) {
            said += std::string(said.empty() ? "" : ", ") + l + ": busy";
            session.RecordDevice(l, "busy", std::string("the device on ") + l + ": is being driven by another tolvawrite");
        } else {
            free += l;
        }
    }
    for (char l : UsbDrivesWithoutDevice(letters)) {
        said += std::string(said.empty() ? "" : ", ") + l + ": no answer to the probe";
        session.RecordDevice(l, "refused", std::string("the USB drive ") + l + ": did not answer the Tolva probe");
    }
    letters = free;
    return said;
}

}  // namespace

int RunAll(ToolSession& session, const std::vector<std::string>& args, const std::string& present, ProgressForm form)
{
    // Lines redrawn in place need a console to move on.
    if (form != ProgressForm::Lines && !LiveLines::Possible())
        form = ProgressForm::Lines;
    std::string letters = present;
    const std::string passedOver = PassOver(session, letters);
    if (session.recordFailed)
        printf("--json: the records of the devices passed over are not all written: the run fails\n");
    Fleet fleet({args, session.record.runId, form,
                 [&](const std::string& device, const std::string& outcome, const std::string& reason) {
                     return session.RecordDevice(device[0], outcome, reason);
                 },
                 [&] { return session.recordFailed; }});
    ConsoleCancel cancel([&](int press) {
        if (press > 1)
            return false;
        fleet.CancelAll();
        return true;
    });
    printf("running on %s: %s%s\n", Plural(letters.size(), "device").c_str(), DriveList(letters).c_str(),
           passedOver.empty() ? "" : (" (passed over: " + passedOver + ")").c_str());
    fflush(stdout);
    for (char letter : letters)
        fleet.Add(std::string(1, letter) + ":", std::string(1, letter) + ":", std::string(1, letter));
    fleet.Run(session.line.options.jobs);
    return fleet.Summary();
}
