/*
 * Implements the wrappers' ownership rules. Creating a bitmap or region first deletes the one
 * held, whereas a CDC that has a handle refuses another in Attach. Detach lets a handle leave
 * without being deleted, which is how a paint DC keeps the base destructor away from a handle that
 * EndPaint has already given back.
 */
#include "framework/gdi.h"

#include "framework/wnd.h"

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    DeleteObject();
    m_hObject = ::CreateCompatibleBitmap(dc->m_hAttribDC, width, height);
    return m_hObject != nullptr;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect)
{
    DeleteObject();
    m_hObject = ::CreateRectRgnIndirect(rect);
    return m_hObject != nullptr;
}

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(HDC hdc)
{
    if (m_hDC || !hdc)
        return FALSE;
    m_hDC = m_hAttribDC = hdc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hdc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return hdc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    // A null `dc` gives a memory DC compatible with the screen.
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    // Detach empties both members before the deletion, so a later call, such as the destructor's,
    // finds nothing to delete.
    return ::DeleteDC(Detach());
}

POINT CDC::SetWindowOrg(int x, int y)
{
    POINT old = {};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
    // An opaque text call with no characters fills the rectangle with the background colour, so no
    // brush is needed; the previous colour is then restored.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

int CDC::DrawText(const char* text, RECT* rect, UINT format)
{
    return ::DrawTextA(m_hDC, text, -1, rect, format);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, width, height, source->m_hDC, xSrc, ySrc, rop);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd)
{
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    Detach();  // the paint DC belongs to the system, not to us
}
