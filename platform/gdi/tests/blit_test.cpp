// Blits: raster operations, stretching and mirroring columns, masks and format conversion, against
// values and grids worked out by hand from the drawing model (platform/docs/gui-layer.md §2.4).
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

// Four distinct colours for source columns.
const COLORREF A = RGB(0x10, 0, 0), B = RGB(0x20, 0, 0), C = RGB(0x30, 0, 0), D = RGB(0x40, 0, 0);
const std::map<COLORREF, char> kCols = {{A, 'A'}, {B, 'B'}, {C, 'C'}, {D, 'D'}, {kBlack, 'X'}, {kRed, 'o'}};

void PaintRow(Canvas& cv, int y, std::initializer_list<COLORREF> colours) {
    int x = 0;
    for (COLORREF c : colours) cv.surface().Set(x++, y, c);
}

TEST(Blits, RasterOperationsOnHandComputedValues) {
    const COLORREF S = RGB(0x0F, 0xF0, 0x33), Dst = RGB(0x55, 0x55, 0xFF), P = RGB(0xFF, 0x00, 0x0F);
    struct Case {
        std::uint32_t rop;
        COLORREF expected;
    };
    const Case cases[] = {
        {SRCCOPY, RGB(0x0F, 0xF0, 0x33)},    {SRCPAINT, RGB(0x5F, 0xF5, 0xFF)}, {SRCAND, RGB(0x05, 0x50, 0x33)},
        {SRCINVERT, RGB(0x5A, 0xA5, 0xCC)},  {NOTSRCCOPY, RGB(0xF0, 0x0F, 0xCC)}, {DSTINVERT, RGB(0xAA, 0xAA, 0x00)},
        {PATCOPY, RGB(0xFF, 0x00, 0x0F)},    {PATINVERT, RGB(0xAA, 0x55, 0xF0)}, {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(0xFF, 0xFF, 0xFF)},
    };
    for (const Case& c : cases) {
        Canvas src(1, 1), dst(1, 1);
        src.Clear(S);
        dst.Clear(Dst);
        HBRUSH brush = CreateSolidBrush(P);
        HGDIOBJ old = SelectObject(dst.dc(), brush);
        BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, c.rop);
        EXPECT_EQ(dst.surface().Get(0, 0), c.expected) << std::hex << c.rop;
        SelectObject(dst.dc(), old);
        DeleteObject(brush);
    }
    // PatBlt takes the pattern operations.
    Canvas cv(3, 1);
    PatBlt(cv.dc(), 3, 0, -2, 1, BLACKNESS);  // negative width reaches left: x 1..2
    EXPECT_EQ(cv.Grid(kCols), Rows({".XX"}));
    // Any other operation is a programming error.
    EXPECT_THROW(BitBlt(cv.dc(), 0, 0, 1, 1, cv.dc(), 0, 0, 0x00BB0226), std::logic_error);
    EXPECT_THROW(PatBlt(cv.dc(), 0, 0, 1, 1, SRCCOPY), std::logic_error);
}

TEST(Blits, SourceOutsideTheSurfaceLeavesTheDestinationAndOverlapCopiesTheSourceFirst) {
    Canvas src(2, 1), dst(4, 1);
    PaintRow(src, 0, {A, B});
    BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), -1, 0, SRCCOPY);  // source columns -1..2: only 0..1 exist
    EXPECT_EQ(dst.Grid(kCols), Rows({".AB."}));

    Canvas cv(5, 1);
    PaintRow(cv, 0, {A, B, C, D});
    BitBlt(cv.dc(), 1, 0, 4, 1, cv.dc(), 0, 0, SRCCOPY);  // shift right by one within one surface
    EXPECT_EQ(cv.Grid(kCols), Rows({"AABCD"}));
    BitBlt(cv.dc(), 0, 0, 4, 1, cv.dc(), 1, 0, SRCCOPY);  // and back left
    EXPECT_EQ(cv.Grid(kCols), Rows({"ABCDD"}));
}

TEST(Blits, StretchColumnsAndTheMirrorOrigin) {
    struct Case {
        int x, w, sw;
        std::string grid;
    };
    // Destination column i takes source column floor(i * sw / |w|); a negative width runs leftwards
    // from x with x itself included.
    const Case cases[] = {
        {0, 6, 4, "AABCCD.."},   // i*4/6 = 0,0,1,2,2,3
        {0, 3, 4, "ABC....."},   // i*4/3 = 0,1,2
        {0, 8, 4, "AABBCCDD"},
        {5, -4, 4, "..DCBA.."},  // x = 5,4,3,2 get A,B,C,D
        {7, -8, 4, "DDCCBBAA"},
        {6, -3, 2, "....BAA."},  // i*2/3 = 0,0,1 at x = 6,5,4
    };
    for (const Case& c : cases) {
        Canvas src(4, 1), dst(8, 1);
        PaintRow(src, 0, {A, B, C, D});
        StretchBlt(dst.dc(), c.x, 0, c.w, 1, src.dc(), 0, 0, c.sw, 1, SRCCOPY);
        EXPECT_EQ(dst.Grid(kCols), c.grid + "\n") << c.x << " " << c.w << " " << c.sw;
    }
    // Rows follow the same rule: a vertical mirror of rows A, B, C.
    Canvas src(1, 3), dst(1, 3);
    src.surface().Set(0, 0, A);
    src.surface().Set(0, 1, B);
    src.surface().Set(0, 2, C);
    StretchBlt(dst.dc(), 0, 2, 1, -3, src.dc(), 0, 0, 1, 3, SRCCOPY);
    EXPECT_EQ(dst.Grid(kCols), Rows({"C", "B", "A"}));
    // Source extents must be positive.
    EXPECT_FALSE(StretchBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, -1, 1, SRCCOPY));
}

TEST(Masks, ColourToMonochromeAndBack) {
    Canvas colour(4, 1);
    PaintRow(colour, 0, {A, B, A, C});
    Canvas mono(4, 1, true);
    SetBkColor(colour.dc(), A | 0x02000000u);  // the source DC's background colour decides; high byte ignored
    BitBlt(mono.dc(), 0, 0, 4, 1, colour.dc(), 0, 0, SRCCOPY);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mono.surface().MonoRow(0)[x], x == 0 || x == 2 ? 1 : 0) << x;

    // Monochrome to colour: 0 takes the destination's text colour, 1 its background colour.
    Canvas out(4, 1);
    SetTextColor(out.dc(), kRed);
    SetBkColor(out.dc(), kBlack);
    BitBlt(out.dc(), 0, 0, 4, 1, mono.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(out.Grid(kCols), Rows({"XoXo"}));
}

TEST(Masks, TransparentStretchCopiesWhereTheMaskIsZero) {
    Canvas src(4, 1);
    PaintRow(src, 0, {A, B, C, D});
    Canvas mask(4, 1, true);
    // A mask from a colour: 1 exactly where the pixel equals it (B).
    SetBkColor(src.dc(), B);
    BitBlt(mask.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY);
    Canvas dst(8, 1);
    dst.Clear(kRed);
    TransparentStretchBlt(dst.dc(), 0, 0, 8, 1, src.dc(), 0, 0, 4, 1, mask.dc(), 0, 0);
    EXPECT_EQ(dst.Grid(kCols), Rows({"AAooCCDD"}));
}

TEST(Masks, BrushCopyReplacesOneColourByTheBrush) {
    Canvas src(4, 1);
    PaintRow(src, 0, {A, B, A, C});
    Canvas dst(4, 1);
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(dst.dc(), red);
    BrushCopy(dst.dc(), {0, 0, 4, 1}, src.dc(), {0, 0, 4, 1}, A);
    EXPECT_EQ(dst.Grid(kCols), Rows({"oBoC"}));
    SelectObject(dst.dc(), old);
    DeleteObject(red);
}

TEST(Blits, DestinationClipApplies) {
    Canvas src(4, 1), dst(4, 1);
    PaintRow(src, 0, {A, B, C, D});
    ExcludeClipRect(dst.dc(), 1, 0, 3, 1);
    BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Grid(kCols), Rows({"A..D"}));
}

}  // namespace
