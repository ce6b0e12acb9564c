// CTextProgressCtrl: a progress bar that keeps its own range and position and paints
// itself: the filled and the empty part in two colours, and a text centred across the
// whole control (the percentage, or a custom window text) in inverted colours over each
// part. A position change repaints only when the filled part's width in pixels changes.
#pragma once
#include "framework/controls.h"
#include "framework/gdi.h"
#include "framework/string.h"

class CTextProgressCtrl : public CProgressCtrl {
public:
    CTextProgressCtrl();
    ~CTextProgressCtrl() override = default;

    void SetRange(int lower, int upper);
    // Returns the previous position, or -1 (nothing stored) when the control has no window.
    int SetPos(int position);
    int GetPos() const { return m_nPosition; }
    int OffsetPos(int amount) { return SetPos(m_nPosition + amount); }
    int StepIt() { return SetPos(m_nPosition + m_nStep); }
    int SetStep(int step);
    void SetTextVisible(BOOL visible);

    void SetBarColor(COLORREF color) { m_crBar = color; }
    void SetBackgroundColor(COLORREF color) { m_crBackground = color; }
    void SetTextColorOverBackground(COLORREF color) { m_crTextOverBackground = color; }
    void SetTextColorOverBar(COLORREF color) { m_crTextOverBar = color; }
    COLORREF GetBarColor() const { return m_crBar; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    COLORREF GetTextColorOverBackground() const { return m_crTextOverBackground; }
    COLORREF GetTextColorOverBar() const { return m_crTextOverBar; }

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetText(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP(CTextProgressCtrl)

    // The filled fraction of the range, as a double; 0 for an empty range.
    double Fraction() const;

    int m_nPosition = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    CString m_strCustomText;
    BOOL m_bTextVisible = TRUE;
    int m_nLastBarWidth = -1;
    COLORREF m_crBar;
    COLORREF m_crBackground;
    COLORREF m_crTextOverBackground;
    COLORREF m_crTextOverBar;
};
