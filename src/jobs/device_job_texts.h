// The device job's texts by mode: what the dialog and the host are shown while a step
// runs, and how the job ends. Hosts match these texts, spelling included.
#pragma once

struct DeviceJobTexts {
    int mode;
    const char* caption;       // the job dialog's caption; null: left as it is
    const char* waiting;       // may hold one %s, the step file's name and extension
    const char* transfer;      // shown while the blocks move
    const char* blockFailure;  // a block that could not be moved or compared
    const char* success;       // modeless, with STATUS_SUCCEEDED
    const char* successBox;    // the box of a successful job; null: none
    const char* failure;       // modeless, with STATUS_FAILED
    const char* cancel;        // modeless, with STATUS_FAILED, after a cancel request
};

// The texts of MODE_WRITE, MODE_UPLOAD, MODE_VERIFY or MODE_LOAD_UPLOAD; null for any
// other value, which names no operation.
const DeviceJobTexts* TextsForMode(int mode);

constexpr char DEVICE_OPEN_FAILED[] = "USB device open failed.";
constexpr char ERASE_FAILED[] = "Erase flash failed.";
constexpr char VERIFY_FILE_OPEN_FAILED[] = "Verify file open failed.";
constexpr char SUCCESS_CAPTION[] = "Success";
// Refusals of a job before anything moves: addresses that would wrap round to the start
// of the device's memory or area, and files whose length is no 32-bit count.
constexpr char LAYOUT_BEYOND_32_BITS[] = "Device layout beyond 32-bit addresses not supported.";
constexpr char FILE_4GB_OR_MORE[] = "File of 4GB or more not supported.";
