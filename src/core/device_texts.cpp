#include "core/device_texts.h"

#include "core/job_modes.h"

namespace core {

namespace {

constexpr DeviceJobTexts MODE_TEXTS[] = {
    {OPERATION_WRITE, "Downloading file...", "Wait USB device to download %s ...", "Downloading ...",
     "USB device download fail.", "Write success.", nullptr, "Write fail.", "Write cancel."},
    {OPERATION_UPLOAD, "Uploading file...", "Wait USB device to upload ...", "Uploading ...", "Upload to be failed.",
     "Upload success.", "Upload success ...", "Upload fail.", "Upload cancel."},
    {OPERATION_VERIFY, "Verifying file...", "Wait USB device to verify %s ...", "Verifying ...",
     "Verify to be failed.", "Verify success.", "Verify success...", "Verify fail.", "Verify cancel."},
    {OPERATION_LOAD_UPLOAD, nullptr, "Wait USB device to upload ...", "Uploading ...", "Upload to be failed.",
     "Upload success.", "Upload success ...", "Upload fail.", "Upload cancel."},
};

}  // namespace

const DeviceJobTexts* TextsForMode(int operation)
{
    for (const DeviceJobTexts& texts : MODE_TEXTS)
        if (texts.operation == operation)
            return &texts;
    return nullptr;
}

}  // namespace core
