/*
 * Binds C++ objects to existing windows. SubclassWindow stores the object in a window property and
 * installs SubclassProc, which recovers the object for each message, searches its message maps and
 * otherwise falls back to Default. Default replays the message kept in m_current, so a handler can
 * call it without arguments. The binding ends at WM_NCDESTROY or, if the window outlives the
 * object, in the destructor.
 */
#include "framework/wnd.h"

namespace {
const char WND_OBJECT_PROPERTY[] = "TolvaWriter.CWnd";
}

const MessageMapEntry CWnd::s_messageEntries[] = {{0, nullptr}};
const MessageMap CWnd::s_messageMap = {nullptr, CWnd::s_messageEntries};

const MessageMap* CWnd::GetMessageMap() const { return &s_messageMap; }

CWnd::~CWnd()
{
    // m_pfnSuper is set only by subclassing, so a dialog, whose handle is assigned directly, is
    // skipped here.
    if (m_pfnSuper && ::IsWindow(m_hWnd))
        UnsubclassWindow();
}

bool CWnd::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The search starts at the most derived class, so its entry for a message hides the base
    // class's entry for the same one.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry* e = map->entries; e->handler; ++e) {
            if (e->message == message) {
                *result = e->handler(this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}

LRESULT CWnd::Default()
{
    if (m_pfnSuper)
        return CallWindowProcA(m_pfnSuper, m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
    return DefWindowProcA(m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    HWND child = GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return child ? SubclassWindow(child) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hwnd)
{
    // The property must be in place before the procedure is swapped, because SubclassProc finds
    // the object only through it. An object that is already bound is refused.
    if (m_hWnd || !SetPropA(hwnd, WND_OBJECT_PROPERTY, this))
        return FALSE;
    m_hWnd = hwnd;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    return TRUE;
}

void CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return;
    if (m_pfnSuper)
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    RemovePropA(m_hWnd, WND_OBJECT_PROPERTY);
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
}

// The one procedure of every subclassed window: recovers the object and routes the
// message through its map; what the map does not handle goes to the window's own procedure.
LRESULT CALLBACK CWnd::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<CWnd*>(GetPropA(hwnd, WND_OBJECT_PROPERTY));
    if (!self)
        return DefWindowProcA(hwnd, message, wParam, lParam);

    CurrentMessage outer = self->m_current;  // messages nest: a handler may cause another
    self->m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (message == WM_NCDESTROY) {
        // The last message goes to the window's own procedure first, since unbinding clears the
        // handle and procedure that Default needs.
        result = self->Default();
        self->UnsubclassWindow();
    } else if (!self->DispatchMessageMap(message, wParam, lParam, &result)) {
        result = self->Default();
    }
    self->m_current = outer;
    return result;
}
