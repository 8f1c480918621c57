// Regions, clipping with save and restore, the logical origin, and pattern-brush phase.
#include <gtest/gtest.h>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

const std::map<COLORREF, char> kInk = {{kBlack, 'X'}, {kRed, 'o'}, {kBlue, 'b'}, {kGreen, 'g'}};

TEST(Regions, CombineModesGiveTheHandDrawnPixelSets) {
    // a = [0,4) x [0,2), b = [2,6) x [1,3), drawn on a 6 x 3 grid.
    struct Case {
        int mode;
        std::string grid;
        int kind;
    };
    const Case cases[] = {
        {RGN_AND, Rows({"......", "..##..", "......"}), SIMPLEREGION},
        {RGN_OR, Rows({"####..", "######", "..####"}), COMPLEXREGION},
        {RGN_XOR, Rows({"####..", "##..##", "..####"}), COMPLEXREGION},
        {RGN_DIFF, Rows({"####..", "##....", "......"}), COMPLEXREGION},
        {RGN_COPY, Rows({"####..", "####..", "......"}), SIMPLEREGION},
    };
    for (const Case& c : cases) {
        HRGN a = CreateRectRgn(0, 0, 4, 2), b = CreateRectRgn(2, 1, 6, 3), d = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
        std::string grid;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) grid += PtInRegion(d, x, y) ? '#' : '.';
            grid += '\n';
        }
        EXPECT_EQ(grid, c.grid) << c.mode;
        for (HRGN h : {a, b, d}) DeleteObject(h);
    }
}

TEST(Regions, BoxOffsetEqualityAndRectTests) {
    HRGN a = CreateRectRgn(0, 0, 4, 2), b = CreateRectRgn(2, 1, 6, 3);
    CombineRgn(a, a, b, RGN_OR);
    RECT box;
    EXPECT_EQ(GetRgnBox(a, box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{0, 0, 6, 3}));
    EXPECT_EQ(OffsetRgn(a, 10, 20), COMPLEXREGION);
    GetRgnBox(a, box);
    EXPECT_EQ(box, (RECT{10, 20, 16, 23}));
    EXPECT_TRUE(RectInRegion(a, {15, 22, 17, 30}));
    EXPECT_FALSE(RectInRegion(a, {14, 20, 16, 21}));  // the notch of the L
    HRGN c = CreateRectRgn(10, 20, 14, 22), d = CreateRectRgn(12, 21, 16, 23);
    CombineRgn(c, c, d, RGN_OR);
    EXPECT_TRUE(EqualRgn(a, c));
    HRGN e = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetRgnBox(e, box), NULLREGION);
    // Regions built in different ways normalise to the same bands.
    POINT square[] = {{10, 20}, {14, 20}, {14, 22}, {10, 22}};
    HRGN f = CreatePolygonRgn(square, 4, ALTERNATE), g = CreateRectRgn(10, 20, 14, 22);
    EXPECT_TRUE(EqualRgn(f, g));
    for (HRGN h : {a, b, c, d, e, f, g}) DeleteObject(h);
}

TEST(Clipping, IntersectExcludeSaveAndRestore) {
    Canvas cv(8, 4);
    HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
    RECT box;
    EXPECT_EQ(GetClipBox(cv.dc(), box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 8, 4}));  // the bitmap
    EXPECT_EQ(IntersectClipRect(cv.dc(), 1, 0, 6, 4), SIMPLEREGION);
    int level = SaveDC(cv.dc());
    EXPECT_EQ(level, 1);
    EXPECT_EQ(ExcludeClipRect(cv.dc(), 2, 1, 4, 3), COMPLEXREGION);
    FillRect(cv.dc(), {0, 0, 8, 4}, red);
    EXPECT_EQ(cv.Grid(kInk), Rows({".ooooo..", ".o..oo..", ".o..oo..", ".ooooo.."}));
    EXPECT_EQ(GetClipBox(cv.dc(), box), COMPLEXREGION);
    EXPECT_EQ(box, (RECT{1, 0, 6, 4}));
    EXPECT_TRUE(RestoreDC(cv.dc(), -1));
    FillRect(cv.dc(), {0, 0, 8, 4}, blue);
    EXPECT_EQ(cv.Grid(kInk), Rows({".bbbbb..", ".bbbbb..", ".bbbbb..", ".bbbbb.."}));
    // SelectClipRgn(0) removes the application clip only: the bitmap still bounds drawing.
    SelectClipRgn(cv.dc(), 0);
    EXPECT_EQ(GetClipBox(cv.dc(), box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 8, 4}));
    EXPECT_FALSE(RestoreDC(cv.dc(), -1));  // nothing left to restore
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Clipping, RestoreByLevelAndEmptyClip) {
    Canvas cv(4, 4);
    SaveDC(cv.dc());                               // level 1: no clip
    IntersectClipRect(cv.dc(), 0, 0, 2, 2);
    SaveDC(cv.dc());                               // level 2
    EXPECT_EQ(IntersectClipRect(cv.dc(), 3, 3, 4, 4), NULLREGION);
    RECT box;
    EXPECT_EQ(GetClipBox(cv.dc(), box), NULLREGION);
    EXPECT_TRUE(RestoreDC(cv.dc(), 2));
    EXPECT_EQ(GetClipBox(cv.dc(), box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 2, 2}));
    EXPECT_TRUE(RestoreDC(cv.dc(), 1));
    GetClipBox(cv.dc(), box);
    EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
    EXPECT_FALSE(RestoreDC(cv.dc(), 1));
}

TEST(Clipping, LogicalCoordinatesFollowTheOriginAndTheClipStaysInDeviceSpace) {
    Canvas cv(6, 3);
    HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
    SetViewportOrgEx(cv.dc(), 2, 1, nullptr);
    FillRect(cv.dc(), {0, 0, 2, 1}, red);               // device 2..3 x 1
    IntersectClipRect(cv.dc(), 0, 0, 3, 2);             // device [2,5) x [1,3)
    RECT box;
    GetClipBox(cv.dc(), box);
    EXPECT_EQ(box, (RECT{0, 0, 3, 2}));                 // logical
    OffsetViewportOrgEx(cv.dc(), -2, -1, nullptr);      // origin back at (0, 0); the clip stays put
    FillRect(cv.dc(), {0, 2, 6, 3}, blue);
    EXPECT_EQ(cv.Grid(kInk), Rows({"......", "..oo..", "..bbb."}));
    MoveWindowOrg(cv.dc(), 1, 0);                       // logical 0 is device 1 now
    POINT org;
    GetWindowOrgEx(cv.dc(), &org);
    EXPECT_EQ(org, (POINT{-1, 0}));
    EXPECT_EQ(GetPixel(cv.dc(), 1, 1), kRed);           // device (2, 1)
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Clipping, SurfaceDCKeepsItsSystemClipUnderApplicationClips) {
    Surface buffer(8, 3);
    // A "window" whose client starts at (2, 0) of the buffer and whose visible area is [2,6) x [0,3).
    HDC dc = CreateSurfaceDC(&buffer, {2, 0}, Region(RECT{2, 0, 6, 3}));
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, {-2, 0, 10, 1}, red);
    HRGN wide = CreateRectRgn(-5, 0, 20, 10);
    SelectClipRgn(dc, wide);  // an application clip larger than the window cannot widen it
    FillRect(dc, {-2, 1, 10, 2}, red);
    SelectClipRgn(dc, 0);
    FillRect(dc, {-2, 2, 10, 3}, red);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(buffer.Get(x, y), (x >= 2 && x < 6) ? kRed : 0xFFFFFFu) << x << "," << y;
    RECT box;
    GetClipBox(dc, box);
    EXPECT_EQ(box, (RECT{0, 0, 4, 3}));  // client coordinates
    DeleteDC(dc);
    DeleteObject(red);
    DeleteObject(wide);
}

TEST(Patterns, CheckerPhaseIsAnchoredInDeviceCoordinates) {
    HBITMAP checker = AllocPatternBitmap(kBlue, kRed);  // red where row and column parity are equal
    HBRUSH brush = CreatePatternBrush(checker);
    {
        Canvas cv(5, 2);
        FillRect(cv.dc(), {0, 0, 5, 2}, brush);
        EXPECT_EQ(cv.Grid(kInk), Rows({"obobo", "bobob"}));
    }
    {
        // The viewport origin moves what is filled, not the phase.
        Canvas cv(5, 2);
        SetViewportOrgEx(cv.dc(), 1, 0, nullptr);
        FillRect(cv.dc(), {0, 0, 3, 2}, brush);
        EXPECT_EQ(cv.Grid(kInk), Rows({".bob.", ".obo."}));
    }
    {
        // The brush origin moves the phase.
        Canvas cv(5, 2);
        SetBrushOrgEx(cv.dc(), 1, 0, nullptr);
        FillRect(cv.dc(), {0, 0, 5, 2}, brush);
        EXPECT_EQ(cv.Grid(kInk), Rows({"bobob", "obobo"}));
    }
    {
        // Period 8: column 8 repeats column 0.
        Canvas cv(10, 1);
        FillRect(cv.dc(), {0, 0, 10, 1}, brush);
        EXPECT_EQ(cv.Grid(kInk), Rows({"obobobobob"}));
    }
    DeleteObject(brush);
    DeleteObject(checker);
}

TEST(Patterns, MonochromePatternPaintsZeroInTextAndOneInBackgroundColour) {
    HBITMAP mono = CreateBitmap(8, 8, 1, 1);  // all 1
    Surface* s = BitmapSurface(mono);
    for (int x = 0; x < 8; x += 3) s->MonoRow(0)[x] = 0;  // columns 0, 3, 6 of row 0 are 0
    HBRUSH brush = CreatePatternBrush(mono);
    Canvas cv(8, 2);
    SetTextColor(cv.dc(), kRed);
    SetBkColor(cv.dc(), kBlue);
    FillRect(cv.dc(), {0, 0, 8, 2}, brush);
    EXPECT_EQ(cv.Grid(kInk), Rows({"obbobbob", "bbbbbbbb"}));
    // Rectangle and Polygon use the brush too.
    Canvas cv2(8, 2);
    SetTextColor(cv2.dc(), kRed);
    SetBkColor(cv2.dc(), kBlue);
    Tools t(cv2.dc(), CreatePen(PS_NULL, 1, 0), brush);
    Rectangle(cv2.dc(), 0, 0, 9, 3);
    EXPECT_EQ(cv2.Grid(kInk), Rows({"obbobbob", "bbbbbbbb"}));
    DeleteObject(mono);
}

}  // namespace

namespace {

TEST(Regions, FillAndInvertTakeLogicalCoordinates) {
    Canvas cv(6, 3);
    SetViewportOrgEx(cv.dc(), 1, 0, nullptr);
    HRGN l = CreateRectRgn(0, 0, 2, 2), r = CreateRectRgn(1, 1, 4, 3);
    CombineRgn(l, l, r, RGN_OR);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRgn(cv.dc(), l, red);
    EXPECT_EQ(cv.Grid(kInk), Rows({".oo...", ".oooo.", "..ooo."}));
    InvertRgn(cv.dc(), r);  // red ^ white = cyan, shown as '?'
    EXPECT_EQ(cv.Grid(kInk), Rows({".oo...", ".o???.", "..???."}));
    InvertRgn(cv.dc(), r);
    EXPECT_EQ(cv.Grid(kInk), Rows({".oo...", ".oooo.", "..ooo."}));
    for (HGDIOBJ h : {HGDIOBJ(l), HGDIOBJ(r), HGDIOBJ(red)}) DeleteObject(h);
}

TEST(Patterns, PhaseOfASurfaceDCStartsAtItsDeviceOrigin) {
    // A client area starting at (1, 0) of the back buffer: pattern and focus-rectangle phase follow the
    // client's device coordinates, not the buffer's.
    Surface buffer(6, 2);
    HDC dc = CreateSurfaceDC(&buffer, {1, 0}, Region(RECT{0, 0, 6, 2}));
    HBITMAP checker = AllocPatternBitmap(kBlue, kRed);
    HBRUSH brush = CreatePatternBrush(checker);
    FillRect(dc, {0, 0, 5, 2}, brush);
    std::string g;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) g += buffer.Get(x, y) == kRed ? 'o' : buffer.Get(x, y) == kBlue ? 'b' : '.';
        g += '\n';
    }
    EXPECT_EQ(g, Rows({".obobo", ".bobob"}));
    DeleteDC(dc);
    DeleteObject(brush);
    DeleteObject(checker);
}

}  // namespace
