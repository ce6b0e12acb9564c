// CWnd: a C++ object bound to a system window. A control window is bound by subclassing
// (SubclassDlgItem): its messages then pass through the object's message map first and
// go on to the window's own procedure through Default().
#pragma once
#include <windows.h>

#include "framework/message_map.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;  // the bound window; not owned (its dialog destroys it)

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Whether the bound handle names an existing window (the system's answer).
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }

    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL RedrawWindow(UINT flags) { return ::RedrawWindow(m_hWnd, nullptr, nullptr, flags); }

    // Binds this object to the child `id` of `parent` by subclassing it.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL SubclassWindow(HWND hwnd);
    // Gives the window back its own procedure and unbinds the object.
    void UnsubclassWindow();

protected:
    virtual const MessageMap* GetMessageMap() const;
    static const MessageMapEntry s_messageEntries[];
    static const MessageMap s_messageMap;

    // Finds a handler for the message along the chain of maps; true when one ran.
    bool DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Passes the message being handled to the window's own procedure.
    LRESULT Default();

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current = {};
    WNDPROC m_pfnSuper = nullptr;  // the window's own procedure while subclassed
};
