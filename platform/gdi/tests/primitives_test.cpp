// Pixels of lines, rectangles, polygons, frames and focus rectangles against grids drawn by hand
// from the rules of the drawing model (platform/docs/gui-layer.md §2.3).
#include <gtest/gtest.h>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

const std::map<COLORREF, char> kInk = {{kBlack, 'X'}, {kRed, 'o'}, {kBlue, 'b'}};

TEST(Lines, EndPixelExcludedAndMinorAxisRoundsHalvesUp) {
    struct Case {
        POINT from, to;
        std::string grid;
    };
    const Case cases[] = {
        // Horizontal: 1..4, the end pixel (5, 1) stays white.
        {{1, 1}, {5, 1}, Rows({"......", ".XXXX.", "......"})},
        // Exact minor coordinates 0, 0.4, 0.8, 1.2, 1.6 round to 0, 0, 1, 1, 2.
        {{0, 0}, {5, 2}, Rows({"XX....", "..XX..", "....X."})},
        // 0, 0.5, 1, 1.5: halves go towards +infinity.
        {{0, 0}, {4, 2}, Rows({"X.....", ".XX...", "...X.."})},
        // The same line backwards: 2, 1.5, 1, 0.5 -> 2, 2, 1, 1; (0, 0) is the end and stays white.
        {{4, 2}, {0, 0}, Rows({"......", ".XX...", "...XX."})},
        // Steep: y is the major axis, x = 0, 0.33, 0.67 -> 0, 0, 1.
        {{0, 0}, {1, 3}, Rows({"X.....", "X.....", ".X...."})},
    };
    for (const Case& c : cases) {
        Canvas cv(6, 3);
        MoveToEx(cv.dc(), c.from.x, c.from.y, nullptr);
        LineTo(cv.dc(), c.to.x, c.to.y);
        EXPECT_EQ(cv.Grid(kInk), c.grid) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        POINT pos;
        GetCurrentPositionEx(cv.dc(), &pos);
        EXPECT_EQ(pos, c.to);
    }
}

TEST(Lines, PenStylesAndWidths) {
    {
        Canvas cv(7, 1);
        Tools t(cv.dc(), CreatePen(PS_DOT, 1, kBlack), CreateSolidBrush(kRed));
        MoveToEx(cv.dc(), 0, 0, nullptr);
        LineTo(cv.dc(), 6, 0);
        EXPECT_EQ(cv.Grid(kInk), Rows({"X.X.X.."}));  // on/off from the first pixel
    }
    {
        Canvas cv(7, 5);
        Tools t(cv.dc(), CreatePen(PS_SOLID, 3, kBlack), CreateSolidBrush(kRed));
        MoveToEx(cv.dc(), 2, 2, nullptr);
        LineTo(cv.dc(), 5, 2);  // pixels 2, 3, 4, each a 3 x 3 square offset by -1
        EXPECT_EQ(cv.Grid(kInk), Rows({".......", ".XXXXX.", ".XXXXX.", ".XXXXX.", "......."}));
    }
    {
        Canvas cv(4, 1);
        Tools t(cv.dc(), CreatePen(PS_NULL, 1, kBlack), CreateSolidBrush(kRed));
        MoveToEx(cv.dc(), 0, 0, nullptr);
        LineTo(cv.dc(), 4, 0);
        EXPECT_EQ(cv.Grid(kInk), Rows({"...."}));
    }
}

TEST(Lines, PolylineLeavesTheLastPointUndrawn) {
    Canvas cv(5, 4);
    POINT pts[] = {{0, 0}, {3, 0}, {3, 3}};
    Polyline(cv.dc(), pts, 3);
    EXPECT_EQ(cv.Grid(kInk), Rows({"XXXX.", "...X.", "...X.", "....."}));
}

TEST(Lines, XorPenTwiceRestores) {
    Canvas cv(5, 1);
    Tools t(cv.dc(), CreatePen(PS_SOLID, 1, 0xFFFFFF), CreateSolidBrush(kRed));
    SetROP2(cv.dc(), R2_XORPEN);
    MoveToEx(cv.dc(), 1, 0, nullptr);
    LineTo(cv.dc(), 4, 0);
    EXPECT_EQ(cv.Grid(kInk), Rows({".XXX."}));  // white ^ white = black
    MoveToEx(cv.dc(), 1, 0, nullptr);
    LineTo(cv.dc(), 4, 0);
    EXPECT_EQ(cv.Grid(kInk), Rows({"....."}));
}

TEST(Rectangles, PenBorderBrushInsideAndTheNullPenRule) {
    {
        Canvas cv(7, 6);
        Tools t(cv.dc(), CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
        Rectangle(cv.dc(), 1, 1, 6, 5);
        EXPECT_EQ(cv.Grid(kInk), Rows({".......", ".XXXXX.", ".XoooX.", ".XoooX.", ".XXXXX.", "......."}));
    }
    {
        // psClear: the brush fills only L..R-2 x T..B-2.
        Canvas cv(7, 6);
        Tools t(cv.dc(), CreatePen(PS_NULL, 1, kBlack), CreateSolidBrush(kRed));
        Rectangle(cv.dc(), 1, 1, 6, 5);
        EXPECT_EQ(cv.Grid(kInk), Rows({".......", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}));
    }
    {
        // Corners given the other way round are normalised; a clear brush leaves the inside alone.
        Canvas cv(5, 4);
        Tools t(cv.dc(), CreatePen(PS_SOLID, 1, kBlack), HBRUSH(GetStockObject(NULL_BRUSH)));
        Rectangle(cv.dc(), 4, 3, 0, 0);
        EXPECT_EQ(cv.Grid(kInk), Rows({"XXXX.", "X..X.", "XXXX.", "....."}));
    }
}

TEST(Rectangles, FillFrameAndInvert) {
    Canvas cv(6, 4);
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(cv.dc(), {1, 1, 4, 3}, red);
    FillRect(cv.dc(), {5, 3, 4, 4}, red);  // inverted: nothing
    FillRect(cv.dc(), {2, 2, 2, 4}, red);  // empty: nothing
    EXPECT_EQ(cv.Grid(kInk), Rows({"......", ".ooo..", ".ooo..", "......"}));
    HBRUSH blue = CreateSolidBrush(kBlue);
    FrameRect(cv.dc(), {0, 0, 6, 4}, blue);
    EXPECT_EQ(cv.Grid(kInk), Rows({"bbbbbb", "booo.b", "booo.b", "bbbbbb"}));
    InvertRect(cv.dc(), {0, 0, 2, 1});  // blue ^ white = yellow
    EXPECT_EQ(cv.surface().Get(0, 0), 0x00FFFFu ^ 0u);
    InvertRect(cv.dc(), {0, 0, 2, 1});
    EXPECT_EQ(cv.Grid(kInk), Rows({"bbbbbb", "booo.b", "booo.b", "bbbbbb"}));
    // FillRect also takes a system colour index + 1.
    FillRect(cv.dc(), {0, 0, 1, 1}, HBRUSH(COLOR_BTNSHADOW + 1));
    EXPECT_EQ(cv.surface().Get(0, 0), ColorToRGB(clBtnShadow));
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(Polygons, TheTriangleCheckWithAndWithoutPen) {
    // (x, y), (x-3, y-3), (x+3, y-3) at x = 3, y = 3: null pen rows of 6, 4, 2; with pen 7, 5, 3, 1.
    POINT tri[] = {{3, 3}, {0, 0}, {6, 0}};
    {
        Canvas cv(8, 5);
        Tools t(cv.dc(), CreatePen(PS_NULL, 1, kBlack), CreateSolidBrush(kRed));
        Polygon(cv.dc(), tri, 3);
        EXPECT_EQ(cv.Grid(kInk), Rows({"oooooo..", ".oooo...", "..oo....", "........", "........"}));
    }
    {
        Canvas cv(8, 5);
        Tools t(cv.dc(), CreatePen(PS_SOLID, 1, kBlack), CreateSolidBrush(kRed));
        Polygon(cv.dc(), tri, 3);
        EXPECT_EQ(cv.Grid(kInk), Rows({"XXXXXXX.", ".XoooX..", "..XoX...", "...X....", "........"}));
    }
}

TEST(Polygons, FillModesDifferOnlyWhereTheWindingIsTwo) {
    // A pentagram: its centre is inside twice, so ALTERNATE leaves it empty and WINDING fills it.
    POINT star[] = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas cv(21, 21);
        SetPolyFillMode(cv.dc(), mode);
        Tools t(cv.dc(), CreatePen(PS_NULL, 1, kBlack), CreateSolidBrush(kRed));
        Polygon(cv.dc(), star, 5);
        EXPECT_EQ(cv.surface().Get(10, 10), mode == WINDING ? kRed : 0xFFFFFFu);
        EXPECT_EQ(cv.surface().Get(10, 2), kRed);  // a point of the star
    }
}

TEST(Polygons, ARegionCoversExactlyThePixelsTheFillCovers) {
    const std::vector<std::vector<POINT>> shapes = {
        {{3, 3}, {0, 0}, {6, 0}},
        {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}},
        {{1, 1}, {18, 4}, {12, 17}, {7, 9}, {2, 15}},
        {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 10}, {10, 10}, {10, 5}, {0, 5}},  // a notch
        {{5, 2}, {15, 7}, {5, 12}, {13, 18}, {2, 19}},
    };
    for (int mode : {ALTERNATE, WINDING})
        for (auto& pts : shapes) {
            Canvas cv(22, 22);
            SetPolyFillMode(cv.dc(), mode);
            Tools t(cv.dc(), CreatePen(PS_NULL, 1, kBlack), CreateSolidBrush(kRed));
            Polygon(cv.dc(), pts.data(), int(pts.size()));
            HRGN rgn = CreatePolygonRgn(pts.data(), int(pts.size()), mode);
            int covered = 0;
            for (int y = 0; y < 22; ++y)
                for (int x = 0; x < 22; ++x) {
                    bool filled = cv.surface().Get(x, y) == kRed;
                    covered += filled;
                    EXPECT_EQ(filled, bool(PtInRegion(rgn, x, y))) << "mode " << mode << " at " << x << "," << y;
                }
            EXPECT_GT(covered, 0);
            DeleteObject(rgn);
        }
}

TEST(FocusRect, InvertsEvenBorderPixelsAndTwiceRestores) {
    Canvas cv(6, 5);
    DrawFocusRect(cv.dc(), {0, 0, 5, 4});
    // Border pixels with x + y even, in device coordinates: white inverts to black.
    const std::string once = Rows({"X.X.X.", "......", "X...X.", ".X.X..", "......"});
    EXPECT_EQ(cv.Grid(kInk), once);
    DrawFocusRect(cv.dc(), {0, 0, 5, 4});
    EXPECT_EQ(cv.Grid(kInk), Rows({"......", "......", "......", "......", "......"}));
    // The phase stays with the device: a moved viewport origin shifts the rectangle, not the phase.
    SetViewportOrgEx(cv.dc(), 1, 0, nullptr);
    DrawFocusRect(cv.dc(), {0, 0, 5, 4});
    EXPECT_EQ(cv.Grid(kInk), Rows({"..X.X.", ".X...X", "......", ".X.X.X", "......"}));
}

TEST(Pixels, SetAndGetRespectTheClipAndTheSurface) {
    Canvas cv(4, 4);
    EXPECT_EQ(SetPixel(cv.dc(), 1, 1, kRed), kRed);
    EXPECT_EQ(GetPixel(cv.dc(), 1, 1), kRed);
    EXPECT_EQ(GetPixel(cv.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(cv.dc(), -1, 0), CLR_INVALID);
    IntersectClipRect(cv.dc(), 0, 0, 2, 2);
    EXPECT_EQ(SetPixel(cv.dc(), 3, 3, kRed), CLR_INVALID);
    EXPECT_EQ(GetPixel(cv.dc(), 3, 3), CLR_INVALID);  // outside the clip
    EXPECT_EQ(cv.surface().Get(3, 3), 0xFFFFFFu);
}

}  // namespace
