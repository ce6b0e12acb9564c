/* The checks that every link test host runs against the shipped DLL. */
#include "link_checks.h"

#include <stdarg.h>

/* Media type 3 is refused by every write export before any job starts: a modeless call
 * returns 1 at once and posts the reason with STATUS_FAILED to the host's window. */
#define REFUSED_MEDIA_TYPE 3u
/* CheckRefusalPost compares this text with lstrcmpA, so any other wording from the DLL counts as a
   failure. */
static const char kMediaTypeRefusal[] = "The Storage Media Type not support.";

/* Writable arrays: in C++ a string literal does not convert to a plain char pointer, but an array
   like this does. */
static char g_ubpFile[] = "ubp.bin";
static char g_writerFile[] = "writer.bin";

void PrintLine(const char* format, ...)
{
    /* Room for the 1024 characters wvsprintfA formats at most, plus the terminating NUL. */
    char line[1025];
    va_list args;
    DWORD written = 0;
    int length;
    va_start(args, format);
    length = wvsprintfA(line, format, args);
    va_end(args);
    /* The length leaves out the NUL, so only the text is written; an empty or failed format writes
       nothing. */
    if (length > 0)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length, &written, NULL);
}

/* The media type sits in a different argument of each export; each call is modeless. */
static int CallWrite(const struct TolvaExports* dll, HWND host)
{
    return dll->write(REFUSED_MEDIA_TYPE, g_ubpFile, g_writerFile, "system.img", 8, NULL, 0, 0, host, MODE_WRITE,
                      0, 0, 0);
}

static int CallWriteSysDiskOnly(const struct TolvaExports* dll, HWND host)
{
    /* One argument fewer than Write takes: a single 0 stands between the NULL and the window, not
       two. */
    return dll->writeSysDiskOnly(REFUSED_MEDIA_TYPE, g_ubpFile, g_writerFile, "system.img", 8, NULL, 0, host,
                                 MODE_WRITE, 0, 0, 0);
}

static int CallWriteToRemovableDisk(const struct TolvaExports* dll, HWND host)
{
    /* Here the disk image comes first, which moves the media type to second place. */
    return dll->writeToRemovableDisk("disk.img", REFUSED_MEDIA_TYPE, "ubp.bin", "writer.bin", "image1.img", 0, NULL,
                                     0, NULL, host, 0, 0, 0);
}

/* The wrappers give the three exports one signature, so RunLinkChecks can loop over them; a new
   row is checked without further changes there. */
static const struct {
    const char* name;
    int (*call)(const struct TolvaExports* dll, HWND host);
} kWriteCalls[] = {
    {"Write", CallWrite},
    {"WriteSysDiskOnly", CallWriteSysDiskOnly},
    {"WriteToRemovableDisk", CallWriteToRemovableDisk},
};

/* Returns 1 for a failed check and 0 for a passed one, so that callers can add the results up. */
static int Check(int ok, const char* hostName, const char* name, const char* what)
{
    PrintLine("%s: %s %s: %s\n", ok ? "ok" : "FAIL", hostName, name, what);
    return ok ? 0 : 1;
}

/* The refusal is one status message on the host's window: STATUS_FAILED with the reason. */
static int CheckRefusalPost(HWND host, const char* hostName, const char* name)
{
    MSG msg;
    int failures = 0;
    /* There is no waiting here: the post must already be queued when the export returns. PM_REMOVE
       takes it off the queue, otherwise the last check below would find it again. */
    const BOOL posted = PeekMessageA(&msg, host, WM_DOWNLOAD_STATUS, WM_DOWNLOAD_STATUS, PM_REMOVE);
    failures += Check(posted != FALSE, hostName, name, "posts WM_DOWNLOAD_STATUS");
    /* Without a message msg was never filled in, so the checks that read it are skipped and the
       missing post counts as one failure. */
    if (!posted)
        return failures;
    if (msg.lParam != STATUS_FAILED)
        PrintLine("   status code %d\n", (int)msg.lParam);
    failures += Check(msg.lParam == STATUS_FAILED, hostName, name, "status code STATUS_FAILED");
    /* wParam carries a pointer to the text, so null is ruled out before the comparison; the
       printout stops at 200 characters. */
    if (msg.wParam == 0 || lstrcmpA((const char*)msg.wParam, kMediaTypeRefusal) != 0)
        PrintLine("   text \"%.200s\"\n", msg.wParam ? (const char*)msg.wParam : "(null)");
    failures += Check(msg.wParam != 0 && lstrcmpA((const char*)msg.wParam, kMediaTypeRefusal) == 0, hostName, name,
                      "text of the media type refusal");
    /* The filter 0, 0 lets through a message of any number, not just a second status. */
    failures += Check(!PeekMessageA(&msg, host, 0, 0, PM_REMOVE), hostName, name, "no further message");
    return failures;
}

/* The host API's harmless calls: what each export does with a value it refuses and
 * with one it takes. No job has ended, so there is no report yet. */
static int CheckHostApi(const struct TolvaExports* dll, const char* hostName)
{
    TOLVA_JOB_REPORT report;
    char letters[25];
    /* Starts at 1 to show who writes it: the refused kind 3 must leave the 1 alone, and the
       accepted call must then set it to 0. */
    DWORD serial = 1;
    int failures = 0;
    /* Set first, so that the refusal expected below comes from the absent report and not from an
       unset size. */
    report.cbSize = sizeof(report);
    failures += Check(dll->selectDeviceDrive('A') == 1, hostName, "SelectDeviceDrive", "refuses A:");
    failures += Check(dll->selectDeviceDrive(0) == 0, hostName, "SelectDeviceDrive", "takes 0 (all drives)");
    failures += Check(dll->listDevices(NULL, 25) == -1, hostName, "ListDevices", "refuses a null buffer");
    failures += Check(dll->listDevices(letters, 0) == -1, hostName, "ListDevices", "refuses a buffer of 0 bytes");
    failures += Check(dll->listDevicesAmong("E1", letters, 25) == -1, hostName, "ListDevicesAmong",
                      "refuses a drive text with a character that is no drive");
    failures += Check(dll->setHostOptions(0x80u) == 1, hostName, "SetHostOptions", "refuses an unknown bit");
    failures += Check(dll->setHostOptions(0) == 0, hostName, "SetHostOptions", "takes 0");
    failures += Check(dll->getJobReport(NULL) == 1, hostName, "GetJobReport", "refuses a null pointer");
    failures += Check(dll->getJobReport(&report) == 1, hostName, "GetJobReport", "has no report before a job");
    failures += Check(dll->waitForJobEnd(3, 0, &serial) == -1 && serial == 1, hostName, "WaitForJobEnd",
                      "refuses an unknown kind");
    failures += Check(dll->waitForJobEnd(TOLVA_JOB_DEVICE, 0, &serial) == TOLVA_JOB_ENDED && serial == 0, hostName,
                      "WaitForJobEnd", "finds no device job, none started (the refusals take no serial)");
    return failures;
}

/* The write calls come first, and CheckHostApi relies on them having started no job: a report or a
   device serial left by one would fail its checks. */
int RunLinkChecks(const struct TolvaExports* dll, const char* hostName)
{
    int failures = 0;
    size_t i;
    DWORD cancelled;
    /* STATIC is a system class, so none has to be registered, and a message-only window receives
       no broadcasts that could upset the check for further messages. */
    HWND host = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    if (!host) {
        PrintLine("FAIL: %s: no message window (error %lu)\n", hostName, GetLastError());
        /* Counts as one failure; no export has been called. */
        return 1;
    }
    for (i = 0; i < sizeof(kWriteCalls) / sizeof(kWriteCalls[0]); ++i) {
        const int result = kWriteCalls[i].call(dll, host);
        if (result != 1)
            PrintLine("   result %d\n", result);
        failures += Check(result == 1, hostName, kWriteCalls[i].name, "refuses media type 3 with result 1");
        failures += CheckRefusalPost(host, hostName, kWriteCalls[i].name);
    }
    /* No device job ran: CancelDownload has nothing to stop. */
    cancelled = dll->cancelDownload();
    if (cancelled != 0)
        PrintLine("   result %lu\n", cancelled);
    failures += Check(cancelled == 0, hostName, "CancelDownload", "returns 0 with no device job");
    failures += CheckHostApi(dll, hostName);
    DestroyWindow(host);
    PrintLine("%s: %d failed\n", hostName, failures);
    /* The import library host returns this from main, so its exit code is 0 only when every check
       passed. */
    return failures;
}
