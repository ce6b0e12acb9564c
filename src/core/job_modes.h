// The words of a job call that choose what the job does: the device job's mode (an
// operation, with a flag that says whether a start sector is given) and the flags' storage
// type and erase bit. The public header names the same values for hosts; the Windows side
// checks at compile time that both agree.
#pragma once
#include <cstdint>

namespace core {

constexpr int OPERATION_WRITE = 1;         // boot loader, writer file, then the images
constexpr int OPERATION_UPLOAD = 2;        // the images read back into files
constexpr int OPERATION_VERIFY = 3;        // the images compared with files
constexpr int OPERATION_LOAD_UPLOAD = 18;  // boot loader and writer file, then read back
constexpr int MODE_BASE_GIVEN = 0x80;      // sysDiskBase gives the first image's sector
constexpr int MODE_OPERATION_MASK = 0x1F;  // the operation, when MODE_BASE_GIVEN is set

constexpr unsigned STORAGE_TYPE_MASK = 0x03;
constexpr unsigned STORAGE_TYPE_REFUSED = 0x03;  // no media type of the chip
constexpr unsigned ERASE_FLAG = 0x08;

// The steps of a device job, and the report's index of each file.
enum DeviceStep : int {
    STEP_UBP = 0,
    STEP_WRITER = 1,
    STEP_SYSIMAGE1 = 2,
    STEP_SYSIMAGE2 = 3,
};

// The operation that a mode word selects: bits 0 to 4 when MODE_BASE_GIVEN says that a
// start sector is given, otherwise the whole word.
constexpr int OperationOf(int mode) { return (mode & MODE_BASE_GIVEN) ? (mode & MODE_OPERATION_MASK) : mode; }

// Whether an operation loads the boot loader and the writer file before its images.
constexpr bool LoadsFiles(int operation)
{
    return operation == OPERATION_WRITE || operation == OPERATION_LOAD_UPLOAD;
}

// Whether an operation reads the images back into files.
constexpr bool ReadsBack(int operation)
{
    return operation == OPERATION_UPLOAD || operation == OPERATION_LOAD_UPLOAD;
}

}  // namespace core
