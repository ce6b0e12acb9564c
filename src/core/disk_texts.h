// The removable-disk job's texts: what the dialog and the host are shown while an image
// is written, and how the job ends. Hosts match these texts, spelling included.
#pragma once

namespace core {

constexpr char DISK_CAPTION[] = "Downloading file...";
constexpr char DISK_OPEN_FAIL[] = "USB disk open failed.";
constexpr char DISK_WAIT_FORMAT[] = "Wait USB disk to download %s ...";  // the image's name and extension
// A full block that failed behind a dialog; every other failed block.
constexpr char DISK_BLOCK_FAIL_MODAL[] = "USB device write fail.";
constexpr char DISK_BLOCK_FAIL[] = "USB disk write fail.";
constexpr char DISK_SUCCESS[] = "Write success.";
constexpr char DISK_FAIL[] = "Write fail.";
constexpr char DISK_CANCEL[] = "Write cancel.";

}  // namespace core
