// A 64 MiB three-image removable-disk job through the shipped DLL and the project's
// USBDisk.dll, beside a bare loop that makes the same file reads, UsbDisk1_WriteLba,
// UsbDisk1_ReadLba and compare calls on the same disk image. Prints both and their ratio.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TolvaWriter.h"
#include "usbdisk_client.h"

namespace {

constexpr DWORD MiB = 1048576;
constexpr DWORD kBlock = 4096;
constexpr int kRounds = 3;

using WriteToRemovableDiskFn = PFN_WRITETOREMOVABLEDISK;

struct Image {
    std::string path;
    DWORD offset;
    DWORD bytes;
};

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

bool WriteBytes(const std::string& path, DWORD bytes, unsigned seed)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<BYTE> chunk(MiB);
    unsigned x = seed * 2654435761u + 1;
    bool ok = true;
    for (DWORD done = 0; ok && done < bytes; done += MiB) {
        for (auto& b : chunk) {
            x = x * 1103515245u + 12345u;
            b = BYTE(x >> 16);
        }
        DWORD n = bytes - done < MiB ? bytes - done : MiB;
        DWORD put = 0;
        ok = WriteFile(file, chunk.data(), n, &put, nullptr) && put == n;
    }
    CloseHandle(file);
    return ok;
}

std::string NewFolder()
{
    char base[MAX_PATH] = {};
    GetTempPathA(sizeof(base), base);
    char path[MAX_PATH] = {};
    std::snprintf(path, sizeof(path), "%stolva-bench-diskjob-%lu\\", base, GetCurrentProcessId());
    CreateDirectoryA(path, nullptr);
    return path;
}

// The host's side of a modeless job: a window that receives the status messages.
class Host {
public:
    Host()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &Host::Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TolvaBenchHost";
        RegisterClassA(&wc);
        m_hwnd = CreateWindowA("TolvaBenchHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }
    ~Host() { DestroyWindow(m_hwnd); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND hwnd() const { return m_hwnd; }
    // Pumps until the job's final message; returns its code.
    static LPARAM WaitForFinal()
    {
        s_final = 0;
        MSG msg;
        while (s_final == 0 && GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        return s_final;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DOWNLOAD_STATUS && (lParam == STATUS_FAILED || lParam == STATUS_SUCCEEDED))
            s_final = lParam;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    static inline LPARAM s_final = 0;
    HWND m_hwnd = nullptr;
};

// The job through the shipped DLL; the time, or a negative value when it failed.
double RunJob(WriteToRemovableDiskFn job, const std::string& disk, const Image (&images)[3], const Host& host)
{
    LARGE_INTEGER start = Now();
    job(disk.c_str(), 0, "ubp.bin", "writer.bin", images[0].path.c_str(), int(images[1].offset),
        images[1].path.c_str(), int(images[2].offset - images[1].offset), images[2].path.c_str(), host.hwnd(), 0, 0,
        0);
    LPARAM final = Host::WaitForFinal();
    LARGE_INTEGER end = Now();
    return final == STATUS_SUCCEEDED ? Seconds(start, end) : -1;
}

// One file through the disk calls alone, as the job makes them.
bool BareFile(const UsbDiskClient& usb, const std::string& disk, const Image& image)
{
    HANDLE file = CreateFileA(image.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BYTE data[kBlock];
    BYTE readBack[kBlock];
    bool ok = usb.Init(disk.c_str()) == 0;
    for (DWORD done = 0; ok && done < image.bytes; done += kBlock) {
        DWORD got = 0;
        DWORD lba = (image.offset + done) / 512;
        ok = ReadFile(file, data, kBlock, &got, nullptr) && got == kBlock && usb.WriteLba(lba, 8, data) == 0 &&
             usb.ReadLba(lba, 8, readBack) == 0 && std::memcmp(data, readBack, kBlock) == 0;
    }
    usb.Final();
    CloseHandle(file);
    return ok;
}

double RunBare(const UsbDiskClient& usb, const std::string& disk, const Image (&images)[3])
{
    LARGE_INTEGER start = Now();
    for (const auto& image : images)
        if (!BareFile(usb, disk, image))
            return -1;
    return Seconds(start, Now());
}

}  // namespace

int main()
{
    std::string folder = NewFolder();
    std::string dll = folder + "TolvaWriter.dll";
    std::string usbDisk = folder + "USBDisk.dll";
    if (!CopyFileA(TOLVA_DIST_DIR "\\TolvaWriter.dll", dll.c_str(), FALSE) ||
        !CopyFileA(BuiltUsbDiskPath().c_str(), usbDisk.c_str(), FALSE)) {
        std::printf("cannot copy the DLLs into %s\n", folder.c_str());
        return 1;
    }
    UsbDiskClient usb(usbDisk);
    HMODULE module = LoadLibraryA(dll.c_str());
    auto job = module ? reinterpret_cast<WriteToRemovableDiskFn>(GetProcAddress(module, "WriteToRemovableDisk"))
                      : nullptr;
    if (!usb.loaded() || !job) {
        std::printf("cannot load %s or %s\n", dll.c_str(), usbDisk.c_str());
        return 1;
    }
    usb.Reset();
    usb.RecordCalls(false);

    std::string disk = folder + "disk.img";
    const Image images[3] = {{folder + "one.bin", 0, 32 * MiB},
                             {folder + "two.bin", 32 * MiB, 16 * MiB},
                             {folder + "three.bin", 48 * MiB, 16 * MiB}};
    bool made = WriteBytes(disk, 64 * MiB, 0);
    for (unsigned i = 0; i < 3; ++i)
        made = made && WriteBytes(images[i].path, images[i].bytes, i + 1);
    if (!made) {
        std::printf("cannot write the disk image and the files in %s\n", folder.c_str());
        return 1;
    }

    Host host;
    double bestJob = 1e9, bestBare = 1e9;
    RunBare(usb, disk, images);  // warms the file cache for both
    for (int round = 0; round < kRounds; ++round) {
        double j = RunJob(job, disk, images, host);
        double b = RunBare(usb, disk, images);
        if (j < 0 || b < 0) {
            std::printf("a run failed (job %.3f s, bare loop %.3f s)\n", j, b);
            return 1;
        }
        bestJob = j < bestJob ? j : bestJob;
        bestBare = b < bestBare ? b : bestBare;
    }
    std::printf("64 MiB in three images, 4096-byte blocks written, read back and compared; best of %d\n", kRounds);
    std::printf("  job through TolvaWriter.dll: %8.3f s  %7.1f MiB/s\n", bestJob, 64 / bestJob);
    std::printf("  bare loop of the same calls: %8.3f s  %7.1f MiB/s\n", bestBare, 64 / bestBare);
    std::printf("  ratio job / bare loop:       %8.2f\n", bestJob / bestBare);

    FreeLibrary(module);
    for (const auto& image : images)
        DeleteFileA(image.path.c_str());
    DeleteFileA(disk.c_str());
    return 0;
}
