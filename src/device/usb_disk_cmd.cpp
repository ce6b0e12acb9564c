// PLACEHOLDER: replaced by the disk library binding.
#include "device/usb_disk_cmd.h"
C_USBDiskCmd::~C_USBDiskCmd() {}
