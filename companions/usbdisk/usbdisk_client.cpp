/*
 * Loads the library and binds its exports by name to function pointers. Check loaded() before any
 * other use: a missing export leaves its pointer null, and the wrappers call through without a
 * test.
 */
#include "usbdisk_client.h"

UsbDiskClient::UsbDiskClient(const std::string& path)
{
    m_module.Reset(LoadLibraryA(path.c_str()));
    m_loaded = bool(m_module);
    Find(&Init, "UsbDisk1_Init");
    Find(&Final, "UsbDisk1_Final");
    Find(&ReadLba, "UsbDisk1_ReadLba");
    Find(&WriteLba, "UsbDisk1_WriteLba");
    Find(&GetStorInfo, "UsbDisk1_GetStorInfo");
    Find(&Flush, "UsbDisk1_Flush");
    Find(&m_reset, "UsbDiskControl_Reset");
    Find(&m_setFaults, "UsbDiskControl_SetFaults");
    Find(&m_recordCalls, "UsbDiskControl_RecordCalls");
    Find(&m_callCount, "UsbDiskControl_CallCount");
    Find(&m_getCall, "UsbDiskControl_GetCall");
    Find(&m_errorText, "UsbDisk1_GetErrorText");
}

template <typename Fn> void UsbDiskClient::Find(Fn* fn, const char* name)
{
    *fn = m_module ? reinterpret_cast<Fn>(GetProcAddress(m_module.Get(), name)) : nullptr;
    // One missing name turns this false for good, while the search for the rest goes on.
    m_loaded = m_loaded && *fn != nullptr;
}

std::vector<UsbDiskCall> UsbDiskClient::Calls() const
{
    // The count is taken once, so calls recorded during the copy are left out.
    std::vector<UsbDiskCall> calls(m_callCount());
    for (DWORD i = 0; i < calls.size(); ++i)
        m_getCall(i, &calls[i]);
    return calls;
}

std::string UsbDiskClient::ErrorText() const
{
    // A longer text arrives cut to 511 characters and its NUL.
    char text[512] = {};
    m_errorText(text, sizeof text);
    return text;
}

std::string BuiltUsbDiskPath() { return USBDISK_BUILT_PATH; }
