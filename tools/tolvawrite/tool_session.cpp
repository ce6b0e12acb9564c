#include "tool_session.h"

#include <algorithm>
#include <cstdio>

#include "device_list.h"
#include "drive_lock.h"

std::string ToolSession::Volumes()
{
    if (station)
        station->Poll();
    std::string volumes;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (UsbVolumePresent(letter))
            volumes += letter;
    }
    return volumes;
}

std::string ToolSession::Present(char drive, std::string& error)
{
    std::string free, busy;
    for (char letter : Volumes()) {
        if (drive && letter != drive)
            continue;
        (DriveBusy(letter, LockPath(letter)) ? busy : free) += letter;
    }
    std::string present = Probe(free, error) + busy;
    std::sort(present.begin(), present.end());
    return present;
}

std::string ToolSession::Probe(const std::string& volumes, std::string& error)
{
    // Only these drives are probed: a device that another run (or another socket) writes
    // is sent nothing.
    return PresentDevices(dll, volumes, error);
}

bool ToolSession::Select(char letter)
{
    if (station && letter)
        station->Drive(letter);
    record.drive = letter ? std::string(1, letter) + ":" : "";
    return dll.SelectDeviceDrive(letter) == 0;
}

std::string ToolSession::WhereOn(char letter)
{
    return letter ? std::string("on ") + letter + ":" : "on any drive";
}

bool ToolSession::RecordDevice(char letter, const std::string& outcome, const std::string& reason)
{
    if (line.options.jsonFile.empty())
        return true;
    RecordContext context = record;
    context.drive = letter ? std::string(1, letter) + ":" : "";
    const std::string problem = AppendRecord(line.options.jsonFile, DeviceRecordLine(context, outcome, reason));
    if (problem.empty())
        return true;
    fprintf(stderr, "tolvawrite: --json: %s\n", problem.c_str());
    recordFailed = true;
    return false;
}
