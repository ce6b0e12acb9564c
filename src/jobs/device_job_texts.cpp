/*
 * Holds one constant row per device mode and finds it by a linear search; callers get a pointer
 * into static storage, so they free nothing.
 */
#include "jobs/device_job_texts.h"

#include "jobs/usb_download_dlg.h"

namespace {

// Entries follow the field order of DeviceJobTexts, so a swapped pair would still compile and show
// the wrong text. MODE_LOAD_UPLOAD has MODE_UPLOAD's texts except the caption.
constexpr DeviceJobTexts MODE_TEXTS[] = {
    {MODE_WRITE, "Downloading file...", "Wait USB device to download %s ...", "Downloading ...",
     "USB device download fail.", "Write success.", nullptr, "Write fail.", "Write cancel."},
    {MODE_UPLOAD, "Uploading file...", "Wait USB device to upload ...", "Uploading ...", "Upload to be failed.",
     "Upload success.", "Upload success ...", "Upload fail.", "Upload cancel."},
    {MODE_VERIFY, "Verifying file...", "Wait USB device to verify %s ...", "Verifying ...", "Verify to be failed.",
     "Verify success.", "Verify success...", "Verify fail.", "Verify cancel."},
    {MODE_LOAD_UPLOAD, nullptr, "Wait USB device to upload ...", "Uploading ...", "Upload to be failed.",
     "Upload success.", "Upload success ...", "Upload fail.", "Upload cancel."},
};

}  // namespace

const DeviceJobTexts* TextsForMode(int mode)
{
    for (const DeviceJobTexts& texts : MODE_TEXTS)
        if (texts.mode == mode)
            return &texts;
    return nullptr;
}
