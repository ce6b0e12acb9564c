#include "tool_session.h"

#include <cstdio>

#include "device_list.h"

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

std::string ToolSession::Probe(const std::string& volumes, std::string& error)
{
    // The DLL lists the device its channel holds from the last job without asking it
    // again; a device taken off since then has no volume any more.
    std::string present;
    for (char letter : PresentDevices(dll, error)) {
        if (volumes.find(letter) != std::string::npos)
            present += letter;
    }
    return present;
}

bool ToolSession::Select(char letter)
{
    if (station && letter)
        station->Drive(letter);
    record.drive = letter;
    return dll.SelectDeviceDrive(letter) == 0;
}

bool ToolSession::RecordDevice(char letter, const std::string& outcome, const std::string& reason)
{
    if (line.options.jsonFile.empty())
        return true;
    RecordContext context = record;
    context.drive = letter;
    const std::string problem = AppendRecord(line.options.jsonFile, DeviceRecordLine(context, outcome, reason));
    if (problem.empty())
        return true;
    fprintf(stderr, "tolvawrite: --json: %s\n", problem.c_str());
    recordFailed = true;
    return false;
}
