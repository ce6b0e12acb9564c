// The device job's texts by operation: what the dialog and the host are shown while a step
// runs, and how the job ends. Hosts match these texts, spelling included.
#pragma once

namespace core {

struct DeviceJobTexts {
    int operation;
    const char* caption;       // the job dialog's caption; null: left as it is
    const char* waiting;       // may hold one %s, the step file's name and extension
    const char* transfer;      // shown while the blocks move
    const char* blockFailure;  // a block that could not be moved or compared
    const char* success;       // modeless, with STATUS_SUCCEEDED
    const char* successBox;    // the box of a successful job; null: none
    const char* failure;       // modeless, with STATUS_FAILED
    const char* cancel;        // modeless, with STATUS_FAILED, after a cancel request
};

// The texts of OPERATION_WRITE, _UPLOAD, _VERIFY or _LOAD_UPLOAD; null for any other
// value, which names no operation.
const DeviceJobTexts* TextsForMode(int operation);

constexpr char DEVICE_OPEN_FAILED[] = "USB device open failed.";
constexpr char ERASE_FAILED[] = "Erase flash failed.";
constexpr char VERIFY_FILE_OPEN_FAILED[] = "Verify file open failed.";
constexpr char SUCCESS_CAPTION[] = "Success";

}  // namespace core
