/*
 * Links the module's start-up to the application object, which registers itself when constructed;
 * without one, start-up succeeds and does nothing.
 */
#include "framework/win_app.h"

namespace {
CWinApp* g_app = nullptr;  // the one application object; not owned
}

CWinApp::CWinApp() { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetResourceHandle()
{
    if (g_app && g_app->m_hInstance)
        return g_app->m_hInstance;
    return GetModuleHandleA(nullptr);
}

BOOL AfxModuleStartup(HINSTANCE instance)
{
    if (!g_app)
        return TRUE;
    // Recorded first, so that InitInstance can already read it.
    g_app->m_hInstance = instance;
    return g_app->InitInstance();
}
