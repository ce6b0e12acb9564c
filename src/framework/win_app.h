// CWinApp: the application object of a DLL. The module start-up records the module's
// instance handle in it and runs InitInstance once the static objects are constructed.
#pragma once
#include <windows.h>

class CWinApp {
public:
    CWinApp();  // registers itself as the application object
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }

    HINSTANCE m_hInstance = nullptr;  // this module; not owned
};

CWinApp* AfxGetApp();
// The module whose resources the dialogs load: the application's module once it is
// known, else the process's executable.
HINSTANCE AfxGetResourceHandle();
// Called by the module start-up at process attach.
BOOL AfxModuleStartup(HINSTANCE instance);
