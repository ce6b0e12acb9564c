// PLACEHOLDER: replaced by the command channel.
#include "device/usb_cmd.h"
C_USBCmd::~C_USBCmd() {}
