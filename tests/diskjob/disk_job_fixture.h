// The removable-disk job end to end: the shipped DLL in a folder of its own with the
// project's USBDisk.dll beside it, a disk image file, image files, and the DLL's Sleep
// patched so that the one-second waits for the disk cost nothing.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/dist_dll.h"
#include "import_patch.h"
#include "message_box_log.h"
#include "usbdisk_client.h"

// The arguments of one WriteToRemovableDisk call that the tests vary.
struct DiskJobArgs {
    std::string image1;
    DWORD image2Offset = 0;
    std::optional<std::string> image2;  // none: a null pointer
    DWORD image2Length = 0;
    std::optional<std::string> image3;
    std::optional<std::string> diskName;  // none: the disk image's path
};

// What a modeless host saw: the result, each status message as "text|code" (the text as
// posted) and the codes as they arrived at its window.
struct ModelessOutcome {
    int result;
    std::vector<std::string> status;
    std::vector<LPARAM> arrived;
};

// What a modal caller saw: the result, the message boxes the DLL showed (each answered
// with OK), the progress posted to the dialog as "transferred/total", the job dialog and
// the status messages that reached the host's window (there should be none).
struct ModalOutcome {
    int result;
    std::vector<BoxCall> boxes;
    std::vector<std::string> progress;
    HWND jobDialog;
    size_t hostMessages;
};

class DiskJobTest : public ::testing::Test {
protected:
    static constexpr size_t SECTOR = 512;

    void SetUp() override;
    void TearDown() override;

    // Puts the project's USBDisk.dll beside the DLL (tests of a missing one skip this).
    void InstallUsbDisk();
    // Patches the DLL's Sleep: waits of one second are counted and skipped.
    void SkipSleeps();
    // A disk image of `bytes`, filled with its own pattern so that untouched bytes show.
    void MakeDisk(size_t bytes);
    // An image file of `bytes` in the test's folder; returns its path.
    std::string MakeImage(const std::string& name, size_t bytes, uint32_t seed);

    int Run(const DiskJobArgs& args, HWND host, int modal);
    ModelessOutcome RunModeless(const DiskJobArgs& args);
    ModalOutcome RunModal(const DiskJobArgs& args);

    std::vector<uint8_t> DiskBytes() const;
    // The disk as it should be: its first pattern with each file laid over it from the
    // sector that holds its disk byte offset.
    struct Placement {
        std::string path;
        DWORD offset;
    };
    std::vector<uint8_t> ExpectedDisk(const std::vector<Placement>& files) const;
    // The sectors written, in order, as (first sector, count).
    std::vector<std::pair<DWORD, DWORD>> Writes() const;
    // The entry points called, in order, as letters: I Init, F Final, R ReadLba,
    // W WriteLba, S GetStorInfo, X Flush.
    std::string CallLetters() const;

    static int OneSecondSleeps();

    std::string m_dir;       // the test's own files; ends with a backslash
    std::string m_diskPath;  // the disk image
    std::vector<uint8_t> m_diskStart;
    std::unique_ptr<DistDll> m_dll;
    std::unique_ptr<UsbDiskClient> m_disk;
    std::unique_ptr<ImportPatch> m_sleepPatch;
};

// A byte-for-byte comparison that names the first difference.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);
