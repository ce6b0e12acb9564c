/*
 * Turns a disk identifier text into a DiskTarget that says what to open and whether it is refused.
 * JudgeTarget parses the name and sends each kind its own way: an image file passes as it is, a
 * disk number goes to JudgeDisk and a drive letter to JudgeVolume, which joins JudgeDisk once the
 * volume has told its disk number. In JudgeDisk the check for the running Windows comes before
 * Classify, so naming a fixed disk on purpose lifts only the refusal that Classify makes. The
 * target travels by value and is filled step by step, so a refusal still carries the facts
 * gathered up to then.
 */
#include "disk_target.h"

#include <cstdio>
#include <vector>

#include "framework/handle.h"
#include "system_disk.h"

namespace {

std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

// `text` is the whole line, `why` the part of it that a list of disks shows.
DiskTarget Refuse(DiskTarget target, DWORD error, const std::string& why, const std::string& text)
{
    target.refused = true;
    target.error = error;
    target.why = why;
    target.text = text;
    return target;
}

DiskTarget CannotOpen(DiskTarget target, const std::string& path)
{
    // Read before the string work below, which could replace the code; a caller must put no other
    // system call between the failed open and this function.
    const DWORD error = GetLastError();
    const std::string why = "cannot be opened (" + ErrorText(error) + ")";
    return Refuse(target, error, why, path + " " + why);
}

// The letters among `letters` whose volume lies on disk `number`.
std::string LettersOnDisk(const std::string& letters, DWORD number)
{
    std::string on;
    for (char l : letters) {
        CHandle volume(OpenForQuestions(VolumePath(l)));
        DWORD disk = 0;
        // A volume that does not open or cannot name its disk is left out here; SystemUse is the
        // stricter one, since it refuses when a volume that Windows needs cannot answer.
        if (volume && VolumeDisk(volume.Get(), &disk) && disk == number)
            on += l;
    }
    return on;
}

// The first volume the running Windows needs that lies on disk `number`, or one that
// cannot say where it lies (so that the disk cannot be cleared): its words, else empty.
std::string SystemUse(const DiskTarget& target, const std::vector<SystemVolume>& system, DWORD* error)
{
    for (const SystemVolume& v : system) {
        CHandle volume(OpenForQuestions(v.path));
        if (!volume)
            continue;  // nothing there to protect
        // Letter 0 marks a volume without a drive letter, which can only be named by its path.
        const std::string who = v.letter ? std::string(1, v.letter) + ":" : "the volume " + v.path;
        DWORD disk = 0;
        if (!VolumeDisk(volume.Get(), &disk)) {
            *error = USBDISK_ERROR_UNKNOWN_DISK;
            return "cannot be told apart from the disk of the running Windows: " + who + " (which " + v.what +
                   ") does not say which disk it is on";
        }
        if (disk == target.number) {
            *error = USBDISK_ERROR_SYSTEM_DISK;
            return "holds the running Windows (" + who + " " + v.what + ")";
        }
    }
    return "";
}

// The disk's kind decides: removable or on USB is written; anything else only on purpose.
DiskTarget Classify(DiskTarget target)
{
    const StorageFacts& s = target.storage;
    // Either fact is enough: a fixed disk in a USB case passes by its bus, a removable one on
    // another bus by its flag. Facts that could not be read count for nothing, so such a disk
    // needs the name given on purpose.
    if (s.known && (s.removable || s.bus == BusTypeUsb))
        return target;
    if (target.name.onPurpose)
        return target;
    const std::string what = s.known ? "is neither removable nor on USB"
                                     : "does not say whether it is removable or on USB (" + ErrorText(s.error) + ")";
    // The advice needs a disk number to name, so a target known only by its letter's own device
    // gets the reason without it.
    const std::string how = target.numbered ? ": to write it on purpose, name it " + std::string(FIXED_DISK_PREFIX) +
                                                  PhysicalDrivePath(target.number)
                                            : "";
    return Refuse(target, USBDISK_ERROR_FIXED_DISK, what, target.Describe() + " " + what + how);
}

DiskTarget JudgeDisk(DiskTarget target)
{
    // The caller has set `number` already. This flag makes Describe name the disk by it, and makes
    // UsbDisk::Opened lock the volumes in `letters` through separate handles.
    target.numbered = true;
    target.openPath = PhysicalDrivePath(target.number);
    CHandle disk(OpenForQuestions(target.openPath));
    if (!disk)
        return CannotOpen(target, target.openPath);
    target.storage = AskStorage(disk.Get());
    target.bytes = DiskBytes(disk.Get());
    // Listed once, so that the volumes to lock and the page file search work from the same set of
    // letters.
    const std::string letters = DriveLetters();
    target.letters = LettersOnDisk(letters, target.number);
    DWORD error = 0;
    const std::string use = SystemUse(target, SystemVolumes(letters), &error);
    if (!use.empty())
        return Refuse(target, error, use, target.Describe() + " " + use + ": it is never written");
    return Classify(target);
}

// "\\.\X:": the disk that holds the volume. Where the volume cannot say which disk that
// is (Wine maps a letter straight onto a device), the letter's own device is the target.
DiskTarget JudgeVolume(DiskTarget target)
{
    const char letter = target.name.letter;
    const std::string path = VolumePath(letter);
    // SystemVolumes looks for a page file only on the letter given, but adds the Windows volume
    // and the starting partition regardless, hence the comparison. Asked for F: with Windows on
    // C:, the list holds C: and F: does not match. This runs before the open, so a letter Windows
    // needs is refused even if its volume would not open.
    for (const SystemVolume& v : SystemVolumes(std::string(1, letter)))
        if (v.letter == letter)
            return Refuse(target, USBDISK_ERROR_SYSTEM_DISK, v.what,
                          path + " " + v.what + ": the disk of the running Windows is never written");
    CHandle volume(OpenForQuestions(path));
    if (!volume)
        return CannotOpen(target, path);
    // From here the letter is just another way to name the disk: if F: lies on disk 2, the target
    // becomes \\.\PhysicalDrive2 with all its volumes, not F: alone.
    if (VolumeDisk(volume.Get(), &target.number))
        return JudgeDisk(target);
    // `numbered` stays false, which tells UsbDisk::Opened to lock the volume through the same
    // handle that writes it.
    target.openPath = path;
    target.storage = AskStorage(volume.Get());
    target.bytes = DiskBytes(volume.Get());
    target.letters = std::string(1, letter);
    return Classify(target);
}

}  // namespace

DiskTarget JudgeTarget(const char* diskName)
{
    DiskTarget target;
    target.name = ParseDiskName(diskName);
    switch (target.name.kind) {
    case DiskNameKind::Refused:
        return Refuse(target, ERROR_INVALID_NAME, target.name.problem, target.name.problem);
    case DiskNameKind::ImageFile:
        // The file is not opened or checked here; a missing one shows when UsbDisk opens it.
        target.openPath = target.name.path;
        return target;
    case DiskNameKind::PhysicalDrive:
        target.device = true;
        target.number = target.name.number;
        return JudgeDisk(target);
    case DiskNameKind::Volume:
        target.device = true;
        return JudgeVolume(target);
    }
    return target;
}

std::string SizeText(unsigned long long bytes)
{
    if (bytes == 0)
        return "size unknown";
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 16777216 bytes are divided twice and give 16 MiB. TiB is the last unit, so larger values
    // simply grow: 2048 TiB stays as it is.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Whole values and those from 100 up go without a decimal: 1610612736 bytes give "1.5 GiB",
    // while 150.4 GiB is shown as "150 GiB".
    if (unit == 0 || value >= 100 || value == static_cast<unsigned long long>(value))
        std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string DiskTarget::Describe() const
{
    if (!device)
        return "the image file " + openPath;
    // Both forms open a bracket that the return statement closes after the facts and the volumes.
    std::string head = numbered ? "disk " + std::to_string(number) + " (" + PhysicalDrivePath(number)
                                : openPath + " (the drive's own device";
    std::string facts;
    if (storage.known) {
        facts = std::string(", ") + BusName(storage.bus) + (storage.removable ? ", removable" : ", fixed");
    }
    facts += ", " + SizeText(bytes);
    const std::string model = storage.vendor + (storage.vendor.empty() || storage.product.empty() ? "" : " ") +
                              storage.product;
    if (!model.empty())
        facts += ", " + model;
    std::string volumes;
    for (char l : letters) {
        // The first letter is set off from the facts, later ones from each other: "FG" gives "; F:
        // G:".
        volumes += volumes.empty() ? "; " : " ";
        volumes += {l, ':'};
    }
    return head + facts + volumes + ")";
}
