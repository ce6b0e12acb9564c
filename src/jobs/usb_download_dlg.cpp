// The device job object and its setup: one call's arguments stored for the worker.
#include "jobs/usb_download_dlg.h"

#include "jobs/status_protocol.h"
#include "support/cu_path.h"
#include "support/cu_string.h"
#include "support/module_dir.h"

namespace {

constexpr char UBP_FOLDER[] = "UsbUbp\\";
constexpr char WRITER_FOLDER[] = "ImageWriter\\";
// A name with a separator anywhere is a path of its own; a plain name lives in
// `folder` beside this library.
CString ResolveBesideLibrary(const char* name, const char* folder)
{
    if (!name)
        name = "";  // the export refuses it; the setup itself stays safe
    if (HasPathSeparator(name))
        return CString(name);
    C_CUString resolved = GetModuleDir(true) + folder + name;
    return CString(resolved.c_str());
}

}  // namespace

int C_USBDownloadDlg::SetupJob(unsigned int flags, const char* ubpFile, const char* writerFile,
                               const char* sysImage1File, int sysImage1Sectors, const char* sysImage2File,
                               int sysImage2Sectors, unsigned int sysDiskBase, HWND hNotifyWnd, int mode,
                               unsigned int diskOffset, unsigned int ubpAddress, int modal)
{
    m_nMode = core::OperationOf(mode);
    m_nSysDiskBase = (mode & MODE_HAS_BASE) ? sysDiskBase : 0;
    m_bLoadSteps = core::LoadsFiles(m_nMode) ? 1 : 0;

    m_nUbpAddress = ubpAddress;
    m_nDiskOffset = diskOffset;
    m_nResult = 1;
    m_bCancel = 0;
    m_report.Begin(TOLVA_JOB_DEVICE, JobSerial());
    m_nStorageType = static_cast<int>(flags & FLAG_STORAGE_TYPE_MASK);
    m_bErase = (flags & FLAG_ERASE) ? 1 : 0;
    m_bModal = modal;

    // The names a mode does not set keep the previous job's values.
    if (m_bLoadSteps) {
        m_strUbpPath = ResolveBesideLibrary(ubpFile, UBP_FOLDER);
        m_strWriterPath = ResolveBesideLibrary(writerFile, WRITER_FOLDER);
        if (m_nMode == MODE_LOAD_UPLOAD) {
            m_strUpload1File = sysImage1File;
            m_strUpload2File = sysImage2File;
        }
    } else if (m_nMode == MODE_UPLOAD) {
        m_strUpload1File = ubpFile;
        m_strUpload2File = writerFile;
    }

    m_nSysImage2Sectors = sysImage2Sectors;
    m_nSysImage1Sectors = sysImage1Sectors;
    m_strSysImage1 = sysImage1File;
    m_strSysImage2 = sysImage2File;
    m_hNotifyWnd = hNotifyWnd;
    return 1;
}

core::DeviceJobSetup C_USBDownloadDlg::PlanSetup() const
{
    core::DeviceJobSetup setup;
    setup.operation = m_nMode;
    setup.ubpPath = m_strUbpPath.GetString();
    setup.writerPath = m_strWriterPath.GetString();
    setup.sysImage1 = m_strSysImage1.GetString();
    setup.sysImage2 = m_strSysImage2.GetString();
    setup.upload1File = m_strUpload1File.GetString();
    setup.upload2File = m_strUpload2File.GetString();
    setup.sysImage1Sectors = m_nSysImage1Sectors;
    setup.sysImage2Sectors = m_nSysImage2Sectors;
    setup.sysDiskBase = m_nSysDiskBase;
    setup.diskOffset = m_nDiskOffset;
    setup.ubpAddress = m_nUbpAddress;
    setup.erase = m_bErase == 1;
    setup.storageType = m_nStorageType;
    return setup;
}
