// Device contexts and GDI objects. Each wrapper owns its handle and releases it once, in
// its destructor, unless the handle was only borrowed (Attach/Detach).
#pragma once
#include <windows.h>

class CWnd;

class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject = nullptr;  // owned

    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class CDC;

class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    HBITMAP GetSafeHandle() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgnIndirect(const RECT* rect);
    HRGN GetSafeHandle() const { return static_cast<HRGN>(m_hObject); }
};

class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;        // owned when created by CreateCompatibleDC; borrowed when attached
    HDC m_hAttribDC = nullptr;  // the same handle: queries go to it
    BOOL m_bPrinting = FALSE;

    BOOL Attach(HDC hdc);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }

    int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hAttribDC, rect); }
    // Selects a bitmap and returns the bitmap it replaces (not owned by anyone here).
    HGDIOBJ SelectObject(CBitmap* bitmap) { return ::SelectObject(m_hDC, bitmap->GetSafeHandle()); }
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? region->GetSafeHandle() : nullptr); }
    POINT SetWindowOrg(int x, int y);
    // Converts a rectangle from logical to device coordinates (clip regions are in device ones).
    void LPtoDP(RECT* rect) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<POINT*>(rect), 2); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    void FillSolidRect(const RECT* rect, COLORREF color);
    int DrawText(const char* text, RECT* rect, UINT format);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
};

// The device context of one WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps = {};

private:
    HWND m_hWnd;  // the window being painted; not owned
};
