// C_USBFailure: what the device channel knows about the command that failed an
// operation: the core's record of it, its kind, the system's error code, and the device's
// own account (its SCSI status and sense data) where it gave one.
#pragma once
#include "core/device_failure.h"

using DeviceFault = core::DeviceFault;
using C_USBFailure = core::DeviceFailure;
