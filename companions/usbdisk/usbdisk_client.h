// For test hosts and benchmarks: the project's USBDisk.dll loaded from a path, with its
// disk entry points and its controls. Loaded from the path where a job will find it,
// it is the very module that the job then uses, so the faults set here apply to it.
#pragma once
#include <string>
#include <vector>

#include "framework/handle.h"
#include "usbdisk_control.h"

class UsbDiskClient {
public:
    explicit UsbDiskClient(const std::string& path);
    UsbDiskClient(const UsbDiskClient&) = delete;
    UsbDiskClient& operator=(const UsbDiskClient&) = delete;

    // Whether the library and every entry point were found.
    bool loaded() const { return m_loaded; }

    void Reset() const { m_reset(); }
    void SetFaults(const UsbDiskFaults& faults) const { m_setFaults(&faults); }
    void RecordCalls(bool record) const { m_recordCalls(record); }
    std::vector<UsbDiskCall> Calls() const;
    // Why the last Init failed, as the library tells it.
    std::string ErrorText() const;
    HMODULE module() const { return m_module.Get(); }

    UsbDiskInitFn Init = nullptr;
    UsbDiskFinalFn Final = nullptr;
    UsbDiskLbaFn ReadLba = nullptr;
    UsbDiskLbaFn WriteLba = nullptr;
    UsbDiskStorInfoFn GetStorInfo = nullptr;
    UsbDiskFlushFn Flush = nullptr;

private:
    template <typename Fn> void Find(Fn* fn, const char* name);

    CModule m_module;
    bool m_loaded = false;
    UsbDiskResetFn m_reset = nullptr;
    UsbDiskSetFaultsFn m_setFaults = nullptr;
    UsbDiskRecordCallsFn m_recordCalls = nullptr;
    UsbDiskCallCountFn m_callCount = nullptr;
    UsbDiskGetCallFn m_getCall = nullptr;
    UsbDiskErrorTextFn m_errorText = nullptr;
};

// Where the build leaves USBDisk.dll, as a Windows path.
std::string BuiltUsbDiskPath();
