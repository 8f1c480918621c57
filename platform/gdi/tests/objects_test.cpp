// Handles, DC state with save and restore, system colours and metrics, and the recording DC.
#include <gtest/gtest.h>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

// The pen is held first by the current state, then by a saved state alone, then by neither;
// DeleteObject must fail in the first two cases and succeed in the third.
TEST(Handles, SelectedObjectsCannotBeDeletedAndStaleHandlesStayInvalid) {
    Canvas cv(2, 2);
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ old = SelectObject(cv.dc(), pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_FALSE(DeleteObject(pen));            // selected: refused, nothing done
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    // The saved level keeps its own hold on the pen, so putting the old pen back on the next line
    // frees only the current state.
    SaveDC(cv.dc());
    SelectObject(cv.dc(), old);
    EXPECT_FALSE(DeleteObject(pen));            // a saved state still holds it
    RestoreDC(cv.dc(), -1);
    // Restoring makes the pen current again, so it has to be deselected once more before the
    // deletion below can succeed.
    EXPECT_EQ(GetCurrentObject(cv.dc(), OBJ_PEN), pen);
    SelectObject(cv.dc(), old);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0);
    EXPECT_EQ(SelectObject(cv.dc(), pen), 0u);  // a deleted handle selects nothing
    // Created with the same arguments right after the deletion, so the inequality concerns the
    // handle value and not the pen's attributes.
    HPEN next = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_NE(next, pen);                       // never reused
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    EXPECT_EQ(GetObjectType(cv.dc()), OBJ_MEMDC);
    DeleteObject(next);
}

TEST(Handles, ObjectsDescribeThemselves) {
    LOGPEN lp;
    HPEN pen = CreatePen(PS_DOT, 3, 0x12345678);
    ASSERT_TRUE(GetObject(pen, lp));
    EXPECT_EQ(lp.lopnStyle, PS_DOT);
    EXPECT_EQ(lp.lopnWidth, 3);
    EXPECT_EQ(lp.lopnColor, 0x345678u);  // the high byte is ignored
    LOGFONT lf;
    lf.lfHeight = -13;
    lf.lfEscapement = 900;
    lf.lfFaceName = "Tahoma";
    HFONT font = CreateFontIndirect(lf);
    LOGFONT back;
    ASSERT_TRUE(GetObject(font, back));
    EXPECT_EQ(back, lf);
    BITMAP bm;
    HBITMAP mono = CreateBitmap(5, 3, 1, 1);
    ASSERT_TRUE(GetObject(mono, bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // The second argument's type decides which description is requested; asking for a bitmap
    // description of a pen must fail.
    EXPECT_FALSE(GetObject(pen, bm));
    // A memory DC starts with a 1 x 1 monochrome bitmap: compatible bitmaps follow its format.
    HDC dc = CreateCompatibleDC(0);
    // Made while the DC still has its initial bitmap, hence 1 bit per pixel; compat2 below comes
    // from the same DC after a 32-bit bitmap is selected.
    HBITMAP compat = CreateCompatibleBitmap(dc, 4, 4);
    GetObject(compat, bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HBITMAP colour = CreateBitmap(4, 4, 1, 32);
    HGDIOBJ old = SelectObject(dc, colour);
    HBITMAP compat2 = CreateCompatibleBitmap(dc, 4, 4);
    GetObject(compat2, bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(BitmapSurface(colour)->Get(3, 3), 0xFFFFFFu);  // new bitmaps are white
    // Takes the colour bitmap out of the DC, because the loop below expects every deletion to
    // succeed and a selected object is refused.
    SelectObject(dc, old);
    DeleteDC(dc);
    for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(font), HGDIOBJ(mono), HGDIOBJ(compat), HGDIOBJ(colour), HGDIOBJ(compat2)})
        EXPECT_TRUE(DeleteObject(h));
}

TEST(DCState, SaveDCPushesTheWholeState) {
    Canvas cv(4, 4);
    HDC dc = cv.dc();
    HBRUSH brush = CreateSolidBrush(kRed);
    SetTextColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    // Text colour and background mode are already changed here, while the rest still has its
    // defaults. The restore must therefore bring back two chosen values as well as the defaults.
    int level = SaveDC(dc);
    SelectObject(dc, brush);
    SetTextColor(dc, kBlue);
    SetBkColor(dc, kGreen);
    SetBkMode(dc, OPAQUE);
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    SetROP2(dc, R2_XORPEN);
    SetPolyFillMode(dc, WINDING);
    SetViewportOrgEx(dc, 3, 4, nullptr);
    SetBrushOrgEx(dc, 1, 2, nullptr);
    MoveToEx(dc, 2, 2, nullptr);
    // This second level holds blue text and the red brush. Restoring by the first level's number
    // must skip it, so the text goes from black to red, not to blue.
    SaveDC(dc);
    SetTextColor(dc, kBlack);
    ASSERT_TRUE(RestoreDC(dc, level));  // both levels go
    EXPECT_EQ(GetTextColor(dc), kRed);
    EXPECT_EQ(GetBkColor(dc), 0xFFFFFFu);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_TOP);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
    POINT p;
    GetViewportOrgEx(dc, &p);
    EXPECT_EQ(p, (POINT{0, 0}));
    GetBrushOrgEx(dc, &p);
    EXPECT_EQ(p, (POINT{0, 0}));
    GetCurrentPositionEx(dc, &p);
    EXPECT_EQ(p, (POINT{0, 0}));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(RestoreDC(dc, 1));
    // Succeeds only if the discarded second level has also let go of the brush.
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(SystemColours, TheStandardSchemeAndColourResolution) {
    struct Case {
        TColor colour;
        int r, g, b;
    };
    const Case cases[] = {
        {clBtnFace, 0xD4, 0xD0, 0xC8},  {clBtnShadow, 0x80, 0x80, 0x80},   {cl3DDkShadow, 0x40, 0x40, 0x40},
        {clHighlight, 0x0A, 0x24, 0x6A}, {clInfoBk, 0xFF, 0xFF, 0xE1},     {clWindow, 0xFF, 0xFF, 0xFF},
        {clBackground, 0x3A, 0x6E, 0xA5}, {clMenuBar, 0xD4, 0xD0, 0xC8},  {clHotLight, 0x00, 0x00, 0x80},
        {clGradientActiveCaption, 0xA6, 0xCA, 0xF0}, {clRed, 0xFF, 0, 0}, {clMoneyGreen, 0xC0, 0xDC, 0xC0},
    };
    // RGB puts red in the low byte, so clBtnFace (D4, D0, C8) compares as 0xC8D0D4. The table
    // mixes system colours with plain ones such as clRed, which must pass through unchanged.
    for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.colour), RGB(c.r, c.g, c.b)) << std::hex << c.colour;
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0xD4, 0xD0, 0xC8));
    EXPECT_EQ(ColorToRGB(TColor(0x02123456)), 0x123456u);  // the high byte of a plain colour is dropped
    LOGBRUSH lb;
    GetObject(GetSysColorBrush(COLOR_HIGHLIGHT), lb);
    EXPECT_EQ(lb.lbColor, RGB(0x0A, 0x24, 0x6A));
}

TEST(SystemMetrics, FixedValuesAndTheScreen) {
    const std::pair<int, int> cases[] = {
        {SM_CXBORDER, 1}, {SM_CXEDGE, 2},  {SM_CXFIXEDFRAME, 3}, {SM_CXSIZEFRAME, 4}, {SM_CYCAPTION, 19},
        {SM_CYSMCAPTION, 16}, {SM_CYMENU, 19}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CYVTHUMB, 17},
        {SM_CXICON, 32}, {SM_CXSMICON, 16}, {SM_CXCURSOR, 32}, {SM_CXMENUCHECK, 13}, {SM_CXDOUBLECLK, 4},
        {SM_CXDRAG, 4},
    };
    for (auto [index, value] : cases) EXPECT_EQ(GetSystemMetrics(index), value) << index;
    // No DC is involved, so these values outlive the test; the last call replaces them for
    // whatever runs next.
    SetScreenMetrics(1280, 1024, 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    SetScreenMetrics(1920, 1080, 1);
}

TEST(RecordingDC, LogsTopLevelCallsWithResolvedArgumentsAndStillDraws) {
    Canvas cv(20, 20);
    auto rec = StartRecording(cv.dc());
    // A colour index plus one stands in for a brush handle. The log shows it resolved to the face
    // colour, $00C8D0D4, with blue first.
    FillRect(cv.dc(), {1, 2, 3, 4}, HBRUSH(COLOR_BTNFACE + 1));
    // Leaves no entry of its own; its point shows up as the first two numbers of the LineTo entry.
    MoveToEx(cv.dc(), 0, 0, nullptr);
    LineTo(cv.dc(), 5, 0);
    POINT tri[] = {{3, 3}, {0, 0}, {6, 0}};
    Polygon(cv.dc(), tri, 3);
    RECT r{0, 0, 13, 13};
    // Gives a single entry however many drawing steps the picture takes, since only the outermost
    // call is logged.
    DrawFrameControl(cv.dc(), r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    StopRecording(cv.dc());
    LineTo(cv.dc(), 6, 6);  // after stopping: not logged
    const std::vector<std::string> expected = {
        "FillRect(1,2,3,4,$00C8D0D4)",
        "LineTo(0,0,5,0,$00000000)",
        "Polygon(3,3 0,0 6,0,$00FFFFFF)",
        "DrawFrameControl(0,0,13,13,4,$00000400)",
    };
    // The log is read through rec after recording has stopped, so it must stay available beyond
    // StopRecording. Comparing the whole vector also checks the order and that nothing extra was
    // logged.
    EXPECT_EQ(rec->calls, expected);
    EXPECT_EQ(cv.surface().Get(12, 12), ColorToRGB(clBtnHighlight));  // it still drew
}

}  // namespace
