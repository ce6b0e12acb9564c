// The host API, exports 5 to 10: the device's drive, the devices present, the host
// options, the last job's report, the wait for a job's end and the devices present among
// some drives. Each refuses what it cannot use and then changes
// nothing.
#include <windows.h>

#include "exports/host_options.h"
#include "exports/job_claim.h"
#include "exports/job_objects.h"

namespace {

constexpr int FIRST_DRIVE = C_USBCmd::FIRST_DRIVE;
constexpr int LAST_DRIVE = C_USBCmd::LAST_DRIVE;
constexpr int LIST_REFUSED = -1;
constexpr int LIST_WHILE_RUNNING = -2;

// The drive index of a letter 'C' to 'Z' in either case; -1 for anything else.
int DriveIndexOf(int letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    const int index = letter - 'A';
    return index >= FIRST_DRIVE && index <= LAST_DRIVE ? index : -1;
}

// Every drive the device jobs search.
constexpr char ALL_DRIVES_TEXT[] = "CDEFGHIJKLMNOPQRSTUVWXYZ";

// The drives of a text of letters 'C' to 'Z' (either case), bit i for drive index i; 0 for
// a null or empty text and for one with any other character.
DWORD DriveMaskOf(const char* drives)
{
    if (!drives)
        return 0;
    DWORD mask = 0;
    for (size_t i = 0; drives[i] != '\0'; ++i) {
        if (i > LAST_DRIVE * 2)
            return 0;  // longer than every letter twice: not a list of drives
        const int drive = DriveIndexOf(static_cast<unsigned char>(drives[i]));
        if (drive < 0)
            return 0;
        mask |= 1u << drive;
    }
    return mask;
}

// Writes the letters of the drives in `drives` (bit i for drive index i) with a NUL;
// the number of letters, or -1 when `size` bytes cannot hold them.
int WriteLetters(DWORD drives, char* letters, int size)
{
    char text[LAST_DRIVE - FIRST_DRIVE + 2];
    int count = 0;
    for (int drive = FIRST_DRIVE; drive <= LAST_DRIVE; ++drive)
        if (drives & (1u << drive))
            text[count++] = static_cast<char>('A' + drive);
    text[count] = '\0';
    if (size < count + 1)
        return LIST_REFUSED;
    CopyMemory(letters, text, static_cast<SIZE_T>(count) + 1);
    return count;
}

}  // namespace

extern "C" {

int __stdcall SelectDeviceDrive(int driveLetter)
{
    const int drive = driveLetter == 0 ? C_USBCmd::ANY_DRIVE : DriveIndexOf(driveLetter);
    if (driveLetter != 0 && drive < 0)
        return 1;
    JobClaim claim(g_deviceJobGate, g_usbDownloadDlg, JobGate::Holder::Call);
    if (!claim.held())
        return 1;
    g_usbDownloadDlg.m_usbCmd.RestrictSearch(drive);
    return 0;
}

int __stdcall ListDevices(char* letters, int size) { return ListDevicesAmong(ALL_DRIVES_TEXT, letters, size); }

int __stdcall ListDevicesAmong(const char* drives, char* letters, int size)
{
    const DWORD among = DriveMaskOf(drives);
    if (among == 0 || !letters || size <= 0)
        return LIST_REFUSED;
    // The probes go through the device job's channel, which its worker must have alone.
    JobClaim claim(g_deviceJobGate, g_usbDownloadDlg, JobGate::Holder::Call);
    if (!claim.held())
        return LIST_WHILE_RUNNING;
    return WriteLetters(g_usbDownloadDlg.m_usbCmd.ProbeDrives(among), letters, size);
}

int __stdcall SetHostOptions(unsigned int options)
{
    if (options & ~static_cast<unsigned>(HOST_OPTIONS_ALL))
        return 1;
    g_hostOptions = options;
    return 0;
}

int __stdcall GetJobReport(TOLVA_JOB_REPORT* report)
{
    if (!report)
        return 1;
    return ReadLastJobReport(report, report->cbSize) ? 0 : 1;
}

int __stdcall WaitForJobEnd(int jobKind, DWORD milliseconds, DWORD* serial)
{
    C_ProgressDlg* job = jobKind == TOLVA_JOB_DEVICE ? static_cast<C_ProgressDlg*>(&g_usbDownloadDlg)
                         : jobKind == TOLVA_JOB_DISK ? static_cast<C_ProgressDlg*>(&g_usbDiskDownloadDlg)
                                                     : nullptr;
    if (!job)
        return -1;
    const bool ended = job->WaitForJobEnd(milliseconds);
    if (serial)
        *serial = job->JobSerial();
    return ended ? TOLVA_JOB_ENDED : TOLVA_JOB_RUNNING;
}

}  // extern "C"
