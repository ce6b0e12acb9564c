#include "exports/tolva_writer_app.h"

#include "support/module_instance.h"

BOOL CTolvaWriterApp::InitInstance()
{
    // From here on the folders and files the jobs look for are found beside this library.
    g_hModuleInstance = m_hInstance;
    return CWinApp::InitInstance();
}
