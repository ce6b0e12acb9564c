#include "disk_host.h"

#include <gtest/gtest.h>

#include "harness/temp_dir.h"

namespace {

// A folder that no earlier run has used: Wine reuses process ids, so a temp folder named
// after the process and a counter may still hold an earlier run's USBDisk.dll.
std::string FreshFolder()
{
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    // The trailing backslash lets callers append a bare file name.
    std::string folder = NewTempDir("accdisk") + std::to_string(now.QuadPart) + "\\";
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    return folder;
}

}  // namespace

// Members initialise in header order, so m_folder must stay declared before m_dll, which is built
// from it.
DiskHost::DiskHost(bool withDiskLib) : m_folder(FreshFolder()), m_dll(m_folder)
{
    m_clock.Attach(m_dll.module());
    m_posts = std::make_unique<PostLog>(m_dll.module(), m_window.hwnd());
    m_boxes = std::make_unique<MessageBoxLog>(m_dll.module());
    if (withDiskLib)
        AddDiskLib();
    m_diskPath = m_folder + "disk.img";
}

// Members die in reverse order, so the logs and the clock go before the DLL they were attached to.
DiskHost::~DiskHost() = default;

void DiskHost::AddDiskLib()
{
    std::string target = m_dll.folder() + "USBDisk.dll";
    if (!CopyFileA(BuiltUsbDiskPath().c_str(), target.c_str(), FALSE))
        ADD_FAILURE() << "cannot copy " << BuiltUsbDiskPath() << ": error " << GetLastError();
    m_disk = std::make_unique<UsbDiskClient>(target);
    // A failed assertion leaves only this function; the constructor still goes on to set
    // m_diskPath.
    ASSERT_TRUE(m_disk->loaded());
    m_disk->Reset();
}

void DiskHost::MakeDisk(DWORD sectors)
{
    ASSERT_TRUE(WriteFileBytes(m_diskPath, PatternBytes(size_t(sectors) * 512, kDiskSeed)));
}

std::vector<uint8_t> DiskHost::DiskBytes() const { return ReadFileBytes(m_diskPath); }

std::string DiskHost::AddFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    EXPECT_TRUE(WriteFileBytes(m_folder + name, bytes));
    return m_folder + name;
}

// The image pointers stay null here and are not owned: the caller's strings must outlive Run.
DiskCall DiskHost::Call(int modal) const
{
    DiskCall call;
    call.diskName = m_diskPath;
    call.notify = m_window.hwnd();
    call.modal = modal;
    return call;
}

int DiskHost::Run(const DiskCall& c)
{
    return m_dll.WriteToRemovableDisk(c.nullDiskName ? nullptr : c.diskName.c_str(), c.flags, c.ubpFile, c.writerFile, c.image1, c.image2Offset,
                                      c.image2, c.image2Length, c.image3, c.notify, c.reserved11, c.reserved12,
                                      c.modal);
}

int DiskHost::RunModeless(const DiskCall& call)
{
    const int result = Run(call);
    // The job ends with its worker, which has posted every message by then: no guess of
    // how long the last one may take after a failure's text.
    const DWORD start = GetTickCount();
    while (m_dll.WaitForJobEnd(TOLVA_JOB_DISK, 10, nullptr) == TOLVA_JOB_RUNNING && GetTickCount() - start < 20000)
        PumpWaitingMessages();
    PumpWaitingMessages();
    const std::vector<LPARAM> codes = m_window.codes();
    EXPECT_TRUE(!codes.empty() && (codes.back() == STATUS_FAILED || codes.back() == STATUS_SUCCEEDED))
        << Describe(m_window.messages());
    return result;
}

// Without the disk library m_disk is null and the list is empty.
std::vector<UsbDiskCall> DiskHost::DiskCalls() const { return m_disk ? m_disk->Calls() : std::vector<UsbDiskCall>{}; }

std::vector<std::string> DiskHost::DiskCallLines() const
{
    std::vector<std::string> out;
    for (const UsbDiskCall& c : DiskCalls()) {
        switch (c.entry) {
        case USBDISK_INIT: out.push_back("init"); break;
        case USBDISK_FINAL: out.push_back("final"); break;
        case USBDISK_STOR_INFO: out.push_back("info"); break;
        case USBDISK_FLUSH: out.push_back("flush"); break;
        case USBDISK_READ: out.push_back("read " + std::to_string(c.lba) + "+" + std::to_string(c.count)); break;
        case USBDISK_WRITE: out.push_back("write " + std::to_string(c.lba) + "+" + std::to_string(c.count)); break;
        default: out.push_back("?"); break;
        }
    }
    return out;
}

std::vector<std::string> DiskHost::DiskWrites() const
{
    std::vector<std::string> out;
    for (const std::string& line : DiskCallLines())
        if (line.rfind("write ", 0) == 0)
            out.push_back(line);
    return out;
}

UsbDiskFaults Sectors(DWORD sectors)
{
    UsbDiskFaults f;
    f.overrideSectors = TRUE;
    f.sectors = sectors;
    return f;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}
