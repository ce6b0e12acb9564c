// The calls a job refuses at the export, before any job state changes: a storage media
// type the chip does not have, a device mode that names no operation, a loading mode
// without its files, a disk job without a disk name. Each gives its text, or null.
#pragma once

namespace core {

constexpr char MEDIA_TYPE_REFUSAL[] = "The Storage Media Type not support.";
constexpr char MODE_REFUSAL[] = "The job mode is not supported.";
constexpr char LOAD_FILE_REFUSAL[] = "The boot loader or writer file name is missing.";
constexpr char DISK_NAME_REFUSAL[] = "The disk name is missing.";

const char* MediaTypeRefusal(unsigned flags);
const char* DeviceCallRefusal(int mode, bool hasUbpFile, bool hasWriterFile);
// Without a name the library would be asked for a disk with an empty name and the job
// would write whatever disk that opens. An empty name is the library's to judge.
const char* DiskCallRefusal(bool hasDiskName);

}  // namespace core
