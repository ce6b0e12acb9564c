/*
 * Writes three images to a removable disk twice over for timing: once through the DLL's own job
 * and once through a bare loop on its own thread. Both runs are started inside Rig::Measure and
 * end when a final status reaches the host window. The loop checks the disk's size first, then
 * writes each image between its own Init and Final calls, and stops at the first failure.
 */
#include "disk_runs.h"

#include <cstdio>
#include <cstring>

#include "TolvaWriter.h"
#include "framework/handle.h"
#include "reference_loop.h"
#include "usbdisk_control.h"

namespace {

constexpr DWORD BLOCK = 4096;
constexpr DWORD SECTOR = 512;

class DiskLoop : public ReferenceLoop {
public:
    DiskLoop(const DllProbes& probes, HWND host, bool progressOnChange, HMODULE usbDisk, const DiskLayout& layout)
        : ReferenceLoop(probes, host, progressOnChange), m_usbDisk(usbDisk), m_layout(layout)
    {
    }
    // The wait has to happen here: by the time the base destructor waits, the buffers the thread
    // uses and this class's Run would already be gone.
    ~DiskLoop() override { Wait(); }

private:
    template <typename Fn> Fn Entry(const char* name) const
    {
        return reinterpret_cast<Fn>(GetProcAddress(m_usbDisk, name));
    }

    void Run() override
    {
        bool ok = CheckSize();
        for (int i = 0; ok && i < 3; ++i)
            ok = WriteImage(m_layout.images[i], m_layout.offsets[i]);
        Post(ok ? "Write success." : "Write fail.", ok ? STATUS_SUCCEEDED : STATUS_FAILED);
    }

    bool CheckSize() const
    {
        // The sector count is widened before the multiplication, since 8388608 sectors of 512
        // bytes are 4 GiB, which would wrap to 0 in a DWORD.
        DWORD record[6] = {};
        bool ok = Entry<UsbDiskInitFn>("UsbDisk1_Init")(m_layout.disk.c_str()) == 0 &&
                  Entry<UsbDiskStorInfoFn>("UsbDisk1_GetStorInfo")(record) == 0 &&
                  static_cast<unsigned long long>(record[5]) * SECTOR >= m_layout.bytes;
        Entry<UsbDiskFinalFn>("UsbDisk1_Final")();
        return ok;
    }

    bool WriteImage(const std::string& path, DWORD offset)
    {
        HANDLE file = OpenForReading(path);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const CHandle opened(file);
        const DWORD total = GetFileSize(file, nullptr);
        // A path without a backslash is used whole, because npos + 1 comes to 0.
        const char* name = path.c_str() + path.find_last_of('\\') + 1;
        char text[512];
        std::snprintf(text, sizeof(text), "Wait USB disk to download %s ...", name);
        PostProgress(text, 0, total);
        bool ok = Entry<UsbDiskInitFn>("UsbDisk1_Init")(m_layout.disk.c_str()) == 0;
        // With progress posted on change only, this second 0 percent is dropped, as the waiting
        // text has just posted 0.
        PostProgress(name, 0, total);
        // A 10240-byte image at offset 1048576 goes out as 4096, 4096 and 2048 bytes to sectors
        // 2048, 2056 and 2064, posting 40, 80 and 100 percent. An empty image skips the loop.
        for (DWORD done = 0; ok && done < total;) {
            DWORD length = total - done < BLOCK ? total - done : BLOCK;
            ok = MoveBlock(file, (offset + done) / SECTOR, length);
            done += length;
            PostProgress(name, done, total);
        }
        Entry<UsbDiskFinalFn>("UsbDisk1_Final")();
        return ok;
    }

    bool MoveBlock(HANDLE file, DWORD lba, DWORD length)
    {
        DWORD got = 0;
        const DWORD count = length / SECTOR;
        return ReadFile(file, m_data, length, &got, nullptr) && got == length &&
               Entry<UsbDiskLbaFn>("UsbDisk1_WriteLba")(lba, count, m_data) == 0 &&
               Entry<UsbDiskLbaFn>("UsbDisk1_ReadLba")(lba, count, m_readBack) == 0 &&
               std::memcmp(m_data, m_readBack, length) == 0;
    }

    HMODULE m_usbDisk;  // not owned
    const DiskLayout& m_layout;
    BYTE m_data[BLOCK] = {};
    BYTE m_readBack[BLOCK] = {};
};

}  // namespace

RunFigures DiskJob(Rig& rig, const DiskLayout& layout)
{
    RunFigures run = rig.Measure([&] {
        // The third position is passed relative to the second: offsets 0, 1 MiB and 3 MiB become 1
        // MiB and 2 MiB. The first offset is not passed, though the loop does use it.
        rig.dll().WriteToRemovableDisk(layout.disk.c_str(), 0, "ubp.bin", "writer.bin", layout.images[0].c_str(),
                                       static_cast<int>(layout.offsets[1]), layout.images[1].c_str(),
                                       static_cast<int>(layout.offsets[2] - layout.offsets[1]),
                                       layout.images[2].c_str(), rig.host(), 0, 0, 0);
        return true;  // modeless: every outcome ends in a post
    });
    rig.dll().CancelDownload();
    return run;
}

RunFigures DiskFairCeiling(Rig& rig, const DiskLayout& layout, bool progressOnChange)
{
    // This finds the module only if it is already loaded and takes no reference; on null the loop
    // is not started and the run counts as failed.
    HMODULE usbDisk = GetModuleHandleA((rig.folder() + "USBDisk.dll").c_str());
    DiskLoop loop(rig.probes(), rig.host(), progressOnChange, usbDisk, layout);
    RunFigures run = rig.Measure([&] { return usbDisk && loop.Start(); });
    // The final post comes before the thread has ended, so its end is awaited outside the measured
    // time.
    loop.Wait();
    return run;
}
