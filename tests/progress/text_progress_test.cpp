// The progress bar that paints its own percentage: real pixels on a real window, its
// repaints, its texts and its window text.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "import_patch.h"
#include "support/text_progress_ctrl.h"

namespace {

// Red is 0 for both colours of the bar side and 200 for both of the empty side, so a smoothed text
// pixel cannot pass for one of the other side.
constexpr COLORREF kBar = RGB(0, 0, 200);
constexpr COLORREF kTextOverBar = RGB(0, 200, 200);
constexpr COLORREF kBackground = RGB(200, 0, 0);
constexpr COLORREF kTextOverBackground = RGB(200, 0, 200);
constexpr int kHeight = 24;

// A CTextProgressCtrl that counts the paints it handles.
class CountingCtrl : public CTextProgressCtrl {
public:
    int paints = 0;

protected:
    // Reached through the message map below. The base class does the painting; without that call
    // nothing would be drawn and the paint request would stay pending.
    void OnPaint()
    {
        ++paints;
        CTextProgressCtrl::OnPaint();
    }
    DECLARE_MESSAGE_MAP(CountingCtrl)
};

BEGIN_MESSAGE_MAP(CountingCtrl, CTextProgressCtrl)
    ON_WM_PAINT()
END_MESSAGE_MAP()

// The texts drawn by this program while installed.
class DrawTextLog {
public:
    // Replaces DrawTextA in the import table of the program itself, so calls that other modules
    // make through their own tables are not logged.
    DrawTextLog()
        : m_patch(GetModuleHandleA(nullptr), "USER32.dll", "DrawTextA", reinterpret_cast<void*>(&Draw))
    {
        // Draw is static and finds its log through this pointer, so only one log can be in use at
        // a time.
        s_log = this;
    }
    ~DrawTextLog() { s_log = nullptr; }
    bool active() const { return m_patch.active(); }
    std::vector<std::string> texts;

private:
    static int WINAPI Draw(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format)
    {
        // A negative length tells DrawTextA that the text ends at its null; otherwise the text
        // need not be terminated and exactly that many characters are copied.
        s_log->texts.push_back(length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length)));
        return s_log->m_patch.original_as<decltype(&DrawTextA)>()(dc, text, length, rect, format);
    }
    static inline DrawTextLog* s_log = nullptr;
    ImportPatch m_patch;
};

class TextProgress : public testing::Test {
protected:
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&init);
        // The template's own text: it must not show, the control shows the percentage.
        m_hwnd = CreateWindowExA(0, PROGRESS_CLASSA, "Progress1", WS_POPUP | WS_VISIBLE | PBS_SMOOTH, 40, 40, 200,
                                 kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(m_hwnd, nullptr);
        // The colours are set before the control takes over the window, so the painting that
        // UpdateWindow asks for already uses them.
        ctl.SetBarColor(kBar);
        ctl.SetBackgroundColor(kBackground);
        ctl.SetTextColorOverBar(kTextOverBar);
        ctl.SetTextColorOverBackground(kTextOverBackground);
        ASSERT_TRUE(ctl.SubclassWindow(m_hwnd));
        UpdateWindow(m_hwnd);
    }
    // Runs even when SetUp failed, hence the null test. The member ctl is still alive here, so the
    // messages sent during destruction reach a valid object.
    void TearDown() override
    {
        if (m_hwnd)
            DestroyWindow(m_hwnd);
    }

    void Resize(int width, int height = kHeight)
    {
        SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Settles the resize's own repaint at once, so a test that clears its paint counter
        // afterwards does not count it.
        UpdateWindow(m_hwnd);
    }

    // The client area's pixels, row by row, as COLORREF values.
    std::vector<COLORREF> Capture(int width = 200, int height = kHeight) const
    {
        HDC window = GetDC(m_hwnd);
        HDC memory = CreateCompatibleDC(window);
        BITMAPINFO bi = {};
        // The negative height puts the top row first, and 32-bit pixels leave no padding between
        // rows, so pixel (x, y) is at y * width + x.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
        std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
        const auto* raw = static_cast<const DWORD*>(bits);
        // A DIB pixel holds red in its third byte, a COLORREF in its lowest: kBar is read as
        // 0x000000C8 and stored as 0x00C80000.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = RGB((raw[i] >> 16) & 0xFF, (raw[i] >> 8) & 0xFF, raw[i] & 0xFF);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(m_hwnd, window);
        return pixels;
    }

    CountingCtrl ctl;
    HWND m_hwnd = nullptr;  // owned
};

// Whether `c` is the part's colour `a` with the text's colour `b` smoothed into it: the
// text's edges are blended per colour channel, so each channel lies between the two.
// The colours below differ in one channel per side, which fixes the other two.
bool IsBlend(COLORREF c, COLORREF a, COLORREF b)
{
    // Each channel may stray 2 beyond the range of the two colours. For kBar and kTextOverBar, red
    // must be at most 2, green at most 202 and blue 198 to 202: (0, 90, 200) passes, while
    // kBackground fails on red.
    const int ca[] = {GetRValue(a), GetGValue(a), GetBValue(a)};
    const int cb[] = {GetRValue(b), GetGValue(b), GetBValue(b)};
    const int cc[] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int i = 0; i < 3; ++i)
        if (cc[i] < std::min(ca[i], cb[i]) - 2 || cc[i] > std::max(ca[i], cb[i]) + 2)
            return false;
    return true;
}

// The pixels left of `edge` must be the bar with its text, those from `edge` on the
// empty part with its text; anything else is a fault.
struct Halves {
    int bar = 0, textOverBar = 0, background = 0, textOverBackground = 0, other = 0;
};

Halves Count(const std::vector<COLORREF>& pixels, int width, int edge)
{
    Halves h;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Pixels run row by row, so the remainder is the column: with width 200, pixel 250 is
        // column 50, left of an edge at 100.
        bool left = static_cast<int>(i % width) < edge;
        COLORREF part = left ? kBar : kBackground;
        COLORREF text = left ? kTextOverBar : kTextOverBackground;
        // Foreign colours are sorted out first; what remains and is not exactly the part's colour
        // counts as text, however faint the blend.
        if (!IsBlend(pixels[i], part, text))
            ++h.other;
        else if (pixels[i] == part)
            ++(left ? h.bar : h.background);
        else
            ++(left ? h.textOverBar : h.textOverBackground);
    }
    return h;
}

TEST_F(TextProgress, HalfwayFillsTheLeftHalfWithTheTextInInvertedColours)
{
    // No UpdateWindow stands between SetPos and Capture, so the pixels are right only if SetPos
    // has painted by the time it returns.
    ctl.SetPos(50);
    Halves h = Count(Capture(), 200, 100);
    EXPECT_EQ(h.other, 0) << "pixels of the wrong colour for their side of pixel 100";
    EXPECT_GT(h.textOverBar, 0) << "no text drawn over the bar";
    EXPECT_GT(h.textOverBackground, 0) << "no text drawn over the empty part";
    EXPECT_EQ(h.bar + h.textOverBar, 100 * kHeight);
}

TEST_F(TextProgress, WithoutTextOnlyTheTwoPartsArePainted)
{
    DrawTextLog drawn;
    // Without a working patch the empty list at the end would prove nothing.
    ASSERT_TRUE(drawn.active());
    ctl.SetTextVisible(FALSE);
    ctl.SetPos(50);
    UpdateWindow(m_hwnd);
    Halves h = Count(Capture(), 200, 100);
    EXPECT_EQ(h.other, 0);
    EXPECT_EQ(h.bar, 100 * kHeight);
    EXPECT_EQ(h.background, 100 * kHeight);
    EXPECT_TRUE(drawn.texts.empty());
}

TEST_F(TextProgress, PartialRepaintClipsTheTextInTheSameCoordinatesAsTheFills)
{
    ctl.SetPos(50);
    std::vector<COLORREF> whole = Capture();
    HDC dc = GetDC(m_hwnd);
    RECT all = {0, 0, 200, kHeight};
    // Painted straight onto the window without invalidating it. Every colour of the control has a
    // channel near 200, so black shows where the repaint did not reach.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(m_hwnd, dc);
    RECT part = {60, 4, 140, 20};  // the text's middle, away from the client area's corner
    InvalidateRect(m_hwnd, &part, TRUE);
    UpdateWindow(m_hwnd);
    std::vector<COLORREF> again = Capture();
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 200; ++x) {
            size_t i = static_cast<size_t>(y) * 200 + x;
            // The right and bottom edges are exclusive: (60, 4) must match the full painting, (59,
            // 4) and (140, 4) must still be black.
            bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
            wrong += again[i] != (inside ? whole[i] : RGB(0, 0, 0));
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the full painting, or painted outside the request";
}

TEST_F(TextProgress, PercentageIsTheTruncatedDoubleFraction)
{
    // 29 / 100.0 is stored just below 0.29, and times 100 it gives 28.99..., cut to 28. Rounding,
    // or multiplying before dividing, would give 29.
    const struct {
        int position;
        const char* text;
    } cases[] = {{0, "0%"}, {29, "28%"}, {57, "56%"}, {58, "57%"}, {100, "100%"}};
    DrawTextLog drawn;
    ASSERT_TRUE(drawn.active());
    for (const auto& c : cases) {
        // Cleared for each case so that the text comes from this position's own paint. Even the
        // first case, 0, where a new control already stands, must paint.
        drawn.texts.clear();
        ctl.SetPos(c.position);
        UpdateWindow(m_hwnd);
        ASSERT_FALSE(drawn.texts.empty()) << "position " << c.position << " painted no text";
        EXPECT_EQ(drawn.texts.back(), c.text) << "position " << c.position;
    }
}

TEST_F(TextProgress, WindowTextReplacesThePercentageUntilItIsEmptyAgain)
{
    DrawTextLog drawn;
    ASSERT_TRUE(drawn.active());
    ctl.SetPos(40);
    // The order matters: each empty or null text follows a real one, so 40% must come back after
    // having been replaced.
    const struct {
        const char* set;  // null: WM_SETTEXT with a null text
        const char* drawnText;
        const char* read;
    } cases[] = {{"Writing", "Writing", "Writing"}, {"", "40%", ""}, {"Again", "Again", "Again"}, {nullptr, "40%", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set ? c.set : "(null)");
        drawn.texts.clear();
        SendMessageA(m_hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.set));
        UpdateWindow(m_hwnd);
        ASSERT_FALSE(drawn.texts.empty()) << "the change was not repainted";
        EXPECT_EQ(drawn.texts.back(), c.drawnText);
        // The filler shows that an empty text is really written to the buffer, not just reported
        // as length 0.
        char read[32] = "untouched";
        EXPECT_EQ(GetWindowTextA(m_hwnd, read, sizeof(read)), static_cast<int>(strlen(c.read)));
        EXPECT_STREQ(read, c.read);
    }
}

TEST_F(TextProgress, GetTextIsBoundedByTheBuffer)
{
    SetWindowTextA(m_hwnd, "Writing");
    // The size given to WM_GETTEXT includes the terminating null, so 4 bytes hold "Wri" and the
    // result is 3. With size 0 not even the null may be written.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(SendMessageA(m_hwnd, WM_GETTEXT, sizeof(small), reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_STREQ(small, "Wri");
    char none[2] = {'x', 'x'};
    EXPECT_EQ(SendMessageA(m_hwnd, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(none)), 0);
    EXPECT_EQ(none[0], 'x');
}

TEST_F(TextProgress, RepaintsOnlyWhenTheBarsPixelWidthChanges)
{
    const struct {
        int width, first, second, paints;
    } cases[] = {
        {200, 50, 50, 0},  // the same position
        {200, 50, 51, 1},  // 100 -> 102 pixels
        {50, 50, 51, 0},   // 25 -> 25.5 pixels: the text would change, the bar does not
        {50, 50, 52, 1},   // 25 -> 26 pixels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " pixels, " << c.first << " then " << c.second);
        Resize(c.width);
        ctl.SetPos(c.first);
        // Cleared after the first SetPos, so only the second is counted, and its paint must happen
        // within the call.
        ctl.paints = 0;
        ctl.SetPos(c.second);
        EXPECT_EQ(ctl.paints, c.paints);
    }
}

TEST_F(TextProgress, RepaintsTheSamePositionAfterASizeChange)
{
    ctl.SetPos(50);
    Resize(200, kHeight + 6);  // only the height: the bar keeps its width
    // The bar is still 100 pixels wide, so comparing widths alone would skip the next SetPos; a
    // size change has to make the control forget the width it painted.
    ctl.paints = 0;
    ctl.SetPos(50);
    EXPECT_EQ(ctl.paints, 1);
}

TEST_F(TextProgress, EmptyRangeDrawsNothingAndSettlesThePaintRequest)
{
    ctl.SetPos(50);
    std::vector<COLORREF> before = Capture();
    DrawTextLog drawn;
    ASSERT_TRUE(drawn.active());
    // With equal limits the range is 0, which leaves no fraction to compute. The paint must still
    // be handled, leaving the old pixels in place.
    ctl.SetRange(5, 5);
    ctl.paints = 0;
    ctl.SetPos(5);
    EXPECT_EQ(ctl.paints, 1);
    EXPECT_TRUE(drawn.texts.empty());
    EXPECT_TRUE(Capture() == before) << "an empty range painted something";
    // A paint handler that returned without validating the window would be sent WM_PAINT again and
    // again.
    EXPECT_FALSE(GetUpdateRect(m_hwnd, nullptr, FALSE)) << "the paint request is still pending";
}

TEST(TextProgressWithoutWindow, SetPosReturnsMinusOneAndKeepsThePosition)
{
    CTextProgressCtrl ctl;
    // The refused 40 must not be stored either, as GetPos shows.
    EXPECT_EQ(ctl.SetPos(40), -1);
    EXPECT_EQ(ctl.GetPos(), 0);
    ctl.SetRange(0, 100);
    ctl.SetTextVisible(FALSE);  // stored without a window, nothing to repaint
    // SetStep returns the previous step, 1 by default. StepIt would then move to 5, but without a
    // window it fails and the position stays 0.
    EXPECT_EQ(ctl.SetStep(5), 1);
    EXPECT_EQ(ctl.StepIt(), -1);
    EXPECT_EQ(ctl.GetPos(), 0);
}

}  // namespace
