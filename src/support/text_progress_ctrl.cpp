/*
 * Turns range and position into a pixel width, which decides when to paint. SetPos gets the width
 * through Fraction and repaints at once if it differs from the last one; OnPaint computes the edge
 * again from the same fields. A window text stands in for the percentage until it is emptied, and
 * a resize discards the remembered width.
 */
#include "support/text_progress_ctrl.h"

#include <cmath>
#include <cstring>

#include "support/mem_dc.h"

namespace {

// Truncates toward zero, saturating at the ends of the int range (positions are never
// clamped to the range, so a fraction can be far outside 0..1).
int TruncateToInt(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

BEGIN_MESSAGE_MAP(CTextProgressCtrl, CProgressCtrl)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_GETTEXT, OnGetText)
END_MESSAGE_MAP()

CTextProgressCtrl::CTextProgressCtrl()
    : m_crBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_crBackground(GetSysColor(COLOR_WINDOW)),
      m_crTextOverBackground(GetSysColor(COLOR_HIGHLIGHT)),
      m_crTextOverBar(GetSysColor(COLOR_WINDOW))
{
}

double CTextProgressCtrl::Fraction() const
{
    if (m_nUpper == m_nLower)
        return 0.0;
    // Both operands become double before the subtraction, so a wide range cannot overflow an int.
    // In 0..200, position 25 gives 0.125 and position 300 gives 1.5.
    return (static_cast<double>(m_nPosition) - m_nLower) / (static_cast<double>(m_nUpper) - m_nLower);
}

void CTextProgressCtrl::SetRange(int lower, int upper)
{
    m_nLower = lower;
    m_nUpper = upper;
}

int CTextProgressCtrl::SetPos(int position)
{
    if (!IsWindow())
        return -1;
    int previous = m_nPosition;
    m_nPosition = position;
    RECT client;
    GetClientRect(&client);
    int barWidth = TruncateToInt(Fraction() * (client.right - client.left));
    // At 200 pixels and range 0..1000, positions 500 and 504 both give width 100, so the second
    // move paints nothing.
    if (barWidth != m_nLastBarWidth) {
        m_nLastBarWidth = barWidth;
        // RDW_UPDATENOW paints before the call returns, so progress shows even while the thread
        // pumps no messages.
        RedrawWindow(RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return previous;
}

int CTextProgressCtrl::SetStep(int step)
{
    int previous = m_nStep;
    m_nStep = step;
    return previous;
}

void CTextProgressCtrl::SetTextVisible(BOOL visible)
{
    if (IsWindow() && visible != m_bTextVisible)
        Invalidate(TRUE);
    m_bTextVisible = visible;
}

BOOL CTextProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }  // OnPaint covers every pixel

void CTextProgressCtrl::OnPaint()
{
    if (m_nLower >= m_nUpper) {
        ValidateRect(m_hWnd, nullptr);  // nothing to draw; settle the request so it is not repeated
        return;
    }
    RECT client;
    GetClientRect(&client);
    double fraction = Fraction();

    // Destruction runs in reverse: dc copies its bitmap to paintDC, then paintDC ends the
    // painting. The early return for hidden text relies on this too.
    CPaintDC paintDC(this);
    CMemDC dc(&paintDC);

    int edge = TruncateToInt(client.left + (client.right - client.left) * fraction);
    RECT filled = {client.left, client.top, edge, client.bottom};
    RECT empty = {edge, client.top, client.right, client.bottom};
    dc.FillSolidRect(&filled, m_crBar);
    dc.FillSolidRect(&empty, m_crBackground);

    if (!m_bTextVisible)
        return;
    CString text = m_strCustomText;
    if (text.IsEmpty())
        text.Format("%d%%", TruncateToInt(fraction * 100.0));
    dc.SetBkMode(TRANSPARENT);

    struct Part {
        RECT clip;
        COLORREF color;
    };
    // The same centred text is drawn once per part, clipped to it, so a glyph straddling the edge
    // changes colour exactly there.
    const Part parts[] = {{filled, m_crTextOverBar}, {empty, m_crTextOverBackground}};
    for (const Part& part : parts) {
        RECT clip = part.clip;
        dc.LPtoDP(&clip);  // the fills are in client coordinates, clip regions in the bitmap's
        CRgn region;
        region.CreateRectRgnIndirect(&clip);
        dc.SelectClipRgn(&region);
        dc.SetTextColor(part.color);
        RECT box = client;
        dc.DrawText(text, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectClipRgn(nullptr);
    }
}

void CTextProgressCtrl::OnSize(UINT, int, int)
{
    Default();
    // No position within the range gives -1, so the next such SetPos repaints even if the width
    // comes out as before.
    m_nLastBarWidth = -1;
}

LRESULT CTextProgressCtrl::OnSetText(WPARAM, LPARAM lParam)
{
    LRESULT result = Default();
    const char* text = reinterpret_cast<const char*>(lParam);
    // Null counts as empty, which brings the percentage back.
    bool changed = text ? std::strcmp(text, m_strCustomText) != 0 : !m_strCustomText.IsEmpty();
    if (changed) {
        m_strCustomText = text;
        Invalidate(TRUE);
    }
    return result;
}

LRESULT CTextProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam)
{
    size_t size = static_cast<size_t>(wParam);
    char* buffer = reinterpret_cast<char*>(lParam);
    if (size == 0 || !buffer)
        return 0;
    // Cut to leave room for the NUL: "Loading" into 5 bytes stores "Load" and returns 4.
    size_t n = static_cast<size_t>(m_strCustomText.GetLength());
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, m_strCustomText.GetString(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}
