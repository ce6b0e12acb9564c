// The module instance handle: null until the application object's InitInstance records
// this library's own module; GetModuleDir asks the system for that module's file name.
#pragma once
#include <windows.h>

extern HINSTANCE g_hModuleInstance;
