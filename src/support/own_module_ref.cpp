#include "support/own_module_ref.h"

#include "framework/handle.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;  // the linker's name for the start of this image

namespace {

// This image's module handle, the address it is loaded at: known before InitInstance
// has recorded the module, and right whatever the library's file is called.
HMODULE OwnModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

}  // namespace

bool HoldOwnModule()
{
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(OwnModule()),
                              &module) != FALSE;
}

void ReleaseOwnModule()
{
    // The reference HoldOwnModule took, given to an owner that drops it at once.
    CModule reference(OwnModule());
}

void ExitThreadReleasingOwnModule(DWORD exitCode) { FreeLibraryAndExitThread(OwnModule(), exitCode); }
