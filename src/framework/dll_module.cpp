// The DLL's entry point. The runtime has constructed the static objects when it calls
// this; the application object then learns its module and initialises itself.
#include <windows.h>

#include "framework/win_app.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    DisableThreadLibraryCalls(instance);
    return AfxModuleStartup(instance);
}
