// The removable-disk job's targets on the tool's side: --disk as the user types it, the
// disks listed (the command word "disks"), every disk job's target refused before the DLL
// is called when USBDisk.dll would refuse it (the same judgement, disk_target.h), and the
// one line per job that says what will be written where.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "framework/handle.h"
#include "job_plan.h"
#include "virtual_storage.h"

// --disk VALUE as USBDisk.dll reads it: "2" is \\.\PhysicalDrive2, "fixed:2" the same
// disk named on purpose, "F:" the disk that holds F:; any other value (a path, a device
// name) as it stands.
std::string DiskNameFor(const std::string& value);

// USBDisk.dll beside the tool, loaded by the tool itself, so that what stands in at its
// import table is in place before TolvaWriter.dll loads the same module: a dry run's
// virtual disks (a disks.txt in the --virtual folder) and --usb-property. The virtual
// disks are attached at the tool's own imports too, for the list and the checks.
class DiskSide {
public:
    DiskSide(const std::string& folder, const CommandLine& line);
    // The virtual disks of a dry run, attached after the virtual Tolva device (which
    // patches the tool's imports as well), so that each passes on what is not its own.
    void AttachVirtualDisks(const CommandLine& line);
    ~DiskSide();
    DiskSide(const DiskSide&) = delete;
    DiskSide& operator=(const DiskSide&) = delete;

    const std::string& error() const { return m_error; }
    HMODULE library() const { return m_library.Get(); }  // null when not loaded

private:
    CModule m_library;  // freed after m_storage has gone: its patches are in the module
    std::unique_ptr<VirtualStorage> m_storage;
    std::string m_error;
};

// Every disk job of `plans` (made from `jobs`, in order): its --disk value turned into
// the name the DLL passes on, and its target judged and its volumes' locks tried now.
// One line for the user when one is refused (nothing has been written); otherwise
// `where` holds one line per disk job: what will be written where.
std::string CheckDiskTargets(std::vector<JobPlan>& plans, const std::vector<JobRequest>& jobs,
                             std::vector<std::string>& where);

// The command word "disks": every disk with its number, size, bus, kind, vendor and
// product, volumes and whether a job may write it. Returns the exit code.
int ListDisks();

// Why USBDisk.dll's last Init failed, as it tells it; empty when it cannot tell.
std::string DiskLibraryReason();
