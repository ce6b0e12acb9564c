/* A minimal host of libtolvawriter: writes a boot loader, a writer file and one system
 * image to the first Tolva device, then prints the job's report.
 * Build: cc -o minimal_host minimal_host.c $(pkg-config --cflags --libs tolvawriter) */
#include <stdio.h>

#include <tolvawriter.h>

static void on_status(void* context, const char* text, int code)
{
    (void)context;
    if (code >= 0)
        printf("%3d%% %s\n", code, text);
    else
        printf("%s\n", text);
}

int main(int argc, char** argv)
{
    TOLVA_DEVICE_INFO devices[8];
    TOLVA_JOB_REPORT report;
    char problems[1024];
    int count;
    int failed;

    if (argc != 4) {
        fprintf(stderr, "usage: %s BOOT WRITER IMAGE\n", argv[0]);
        return 2;
    }
    printf("libtolvawriter %s\n", TolvaLibraryVersion());
    count = TolvaListDevices(NULL, devices, 8);
    if (count <= 0) {
        fprintf(stderr, "no Tolva device found\n");
        if (TolvaOpenFailures(problems, sizeof problems) > 0)
            fprintf(stderr, "%s", problems);
        return 1;
    }
    printf("device on port %s: %s, %s, %s %s\n", devices[0].port, devices[0].disk, devices[0].generic,
           devices[0].vendor, devices[0].product);
    if (TolvaSelectDevicePort(devices[0].port) != 0)
        return 1;

    /* Mode 1: the boot loader at the device's default address, the writer file and the
     * image from the start of their areas; wait = 1: returns when the job has ended. */
    failed = TolvaWrite(0, argv[1], argv[2], argv[3], 0, NULL, 0, 0, MODE_WRITE, 0, (int)0xFFE7A000u,
                        on_status, NULL, 1);

    report.cbSize = sizeof report;
    if (TolvaGetJobReport(&report) == 0 && report.result != 0)
        printf("failed in step %d (%s): errorCode 0x%X, SCSI status %u, sense %02X/%02X/%02X\n",
               report.failedStep, report.failedFile, report.errorCode, report.scsiStatus, report.senseKey,
               report.asc, report.ascq);
    return failed ? 1 : 0;
}
