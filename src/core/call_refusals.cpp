#include "core/call_refusals.h"

#include "core/device_texts.h"
#include "core/job_modes.h"

namespace core {

const char* MediaTypeRefusal(unsigned flags)
{
    return (flags & STORAGE_TYPE_MASK) == STORAGE_TYPE_REFUSED ? MEDIA_TYPE_REFUSAL : nullptr;
}

const char* DeviceCallRefusal(int mode, bool hasUbpFile, bool hasWriterFile)
{
    const int operation = OperationOf(mode);
    if (!TextsForMode(operation))
        return MODE_REFUSAL;
    if (LoadsFiles(operation) && (!hasUbpFile || !hasWriterFile))
        return LOAD_FILE_REFUSAL;
    return nullptr;
}

const char* DiskCallRefusal(bool hasDiskName) { return hasDiskName ? nullptr : DISK_NAME_REFUSAL; }

}  // namespace core
