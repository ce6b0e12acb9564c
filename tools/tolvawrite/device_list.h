// The Tolva devices present: their drive letters as the DLL finds them, and what each
// drive's storage descriptor says of its maker and product.
#pragma once
#include <string>

#include "writer_dll.h"

// The letters, in drive order ("EG"); empty with `error` set when the DLL cannot look now.
std::string PresentDevices(WriterDll& dll, std::string& error);

// Whether the drive has a volume now whose descriptor says USB: only such a drive can
// hold a Tolva device. Nothing is sent to the device.
bool UsbVolumePresent(char letter);

// "Tolva Virtual Device": the vendor and product texts of the drive's descriptor;
// "(no descriptor: error N)" when the drive cannot be asked.
std::string DriveDescription(char letter);

// The USB drives C: to Z: outside `devices` that have a volume now: drives where no Tolva
// device answered the probe.
std::string UsbDrivesWithoutDevice(const std::string& devices);

// "E:, G:" for the user.
std::string DriveList(const std::string& letters);
