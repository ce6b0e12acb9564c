#include "native_session.h"

#include <algorithm>
#include <cstdio>

#include "port_lock.h"
#include "usb_ports.h"

std::vector<PortDevice> NativeSession::Present(const std::string& port, std::string& error)
{
    const std::vector<std::string> ports = port.empty() ? UsbScsiPorts(view) : std::vector<std::string>{port};
    std::string free;
    held.clear();
    for (const std::string& p : ports) {
        if (PortBusy(lockFolder, p)) {
            held.push_back(DescribePort(view, p));
            held.back().held = true;
        }
        else
            free += (free.empty() ? "" : ",") + p;
    }
    std::vector<PortDevice> present = free.empty() ? std::vector<PortDevice>{} : ListPortDevices(free, error);
    present.insert(present.end(), held.begin(), held.end());
    std::sort(present.begin(), present.end(), [](const PortDevice& a, const PortDevice& b) { return PortBefore(a.port, b.port); });
    return present;
}

bool NativeSession::Select(const PortDevice& device)
{
    // The library's list cuts its nodes' names to its fields: sysfs gives them whole.
    const PortDevice whole = DescribePort(view, device.port);
    NameInRecord(record, whole.generic.empty() ? device : whole);
    return TolvaSelectDevicePort(device.port.c_str()) == 0;
}

bool NativeSession::RecordDevice(const PortDevice& device, const std::string& outcome, const std::string& reason)
{
    if (line.options.jsonFile.empty())
        return true;
    RecordContext context = record;
    const PortDevice whole = DescribePort(view, device.port);
    NameInRecord(context, whole.generic.empty() ? device : whole);
    const std::string problem = AppendRecord(line.options.jsonFile, DeviceRecordLine(context, outcome, reason));
    if (problem.empty())
        return true;
    fprintf(stderr, "tolvawrite: --json: %s\n", problem.c_str());
    recordFailed = true;
    return false;
}

void NameInRecord(RecordContext& record, const PortDevice& device)
{
    record.drive = device.disk;
    record.identity.usbPort = device.port;
    record.identity.usbSerial = device.serial;
}
