// What the system tells of a device beside its drive letter, for the records: the USB
// serial number and the port it sits in, as far as Windows reports them. Nothing here
// sends the device a command: the volume is opened for questions only.
#pragma once
#include <string>

struct DeviceIdentity {
    std::string usbSerial;  // empty: not reported
    std::string usbPort;    // the USB hub port ("Port_#0002.Hub_#0001"); empty: not reported
};

// The identity of the device on `letter`; both fields empty when the drive is not a USB
// disk or the system does not say.
DeviceIdentity IdentifyDevice(char letter);
