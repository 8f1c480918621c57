// Text metrics, TextOut alignment, background, underline and escapement, and the DrawText table, all
// on the fixed-metric engine: at em size 5 a glyph advances 3, ascent 4, descent 1, cell height 5, and
// draws a 2 x 4 box standing on the baseline (platform/docs/gui-layer.md §2.5-§2.7).
#include <gtest/gtest.h>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

// The two colours these tests paint: black marks text ink and red marks a background fill, so the
// grids can tell them apart.
const std::map<COLORREF, char> kInk = {{kBlack, 'X'}, {kRed, 'o'}};

// Creates a font, selects it for one scope and puts the old one back. Declare it after the Canvas
// whose DC it uses: locals are destroyed in reverse order, so the DC still exists when the
// destructor runs.
class SelectFont {
public:
    SelectFont(HDC dc, LOGFONT lf) : dc_(dc), font_(CreateFontIndirect(lf)) { old_ = SelectObject(dc, font_); }
    ~SelectFont() {
        // The old font goes back first, because a GDI object must not be deleted while it is still
        // selected into a DC.
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    // Copying is disabled because two owners would restore the DC and delete the same font twice.
    SelectFont(const SelectFont&) = delete;
    SelectFont& operator=(const SelectFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

// A negative height asks for an em size and a positive one for a cell height. Escapement is in
// tenths of a degree, so 900 is a quarter turn.
LOGFONT Font(int height, int escapement = 0) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfFaceName = "MS Sans Serif";
    return lf;
}

// In each row the cell height is ascent plus descent, and internal leading is what the cell has
// beyond the em size: for -13 that is 11 + 3 = 14 and 14 - 13 = 1. External leading is expected to
// be 0 throughout.
TEST(FixedMetricFont, MetricsFollowTheDeclaredFormulas) {
    struct Case {
        int lfHeight, advance, ascent, descent, height, internal;
    };
    const Case cases[] = {
        {-5, 3, 4, 1, 5, 0},   {-10, 6, 8, 2, 10, 0}, {-11, 7, 9, 3, 12, 1},
        {-13, 8, 11, 3, 14, 1}, {0, 7, 9, 3, 12, 1},  // 0 means -11
        {12, 7, 9, 3, 12, 1},  // positive: the largest em size whose cell height fits 12 is 11
    };
    Canvas cv(1, 1);
    for (const Case& c : cases) {
        SelectFont f(cv.dc(), Font(c.lfHeight));
        TEXTMETRIC tm;
        // ASSERT stops the test here because the checks below read tm; the SelectFont destructor
        // still runs on that early return.
        ASSERT_TRUE(GetTextMetrics(cv.dc(), tm));
        EXPECT_EQ(tm.tmAveCharWidth, c.advance) << c.lfHeight;
        EXPECT_EQ(tm.tmAscent, c.ascent) << c.lfHeight;
        EXPECT_EQ(tm.tmDescent, c.descent) << c.lfHeight;
        EXPECT_EQ(tm.tmHeight, c.height) << c.lfHeight;
        EXPECT_EQ(tm.tmInternalLeading, c.internal) << c.lfHeight;
        EXPECT_EQ(tm.tmExternalLeading, 0);
    }
}

// Checks the choice by name first and by pitch and family for unknown names. "tahoma" and "ARIAL"
// show that case is ignored, FF_MODERN wins over VARIABLE_PITCH, and the pair 599 and 600 fixes
// the weight at which bold begins. Arial Black is bold even at weight 400.
TEST(FaceMapping, NamesPitchAndFamily) {
    struct Case {
        const char* face;
        int pitchAndFamily;
        int weight;
        FontFamily family;
        // trueType follows the requested face, not the family it maps to: Courier and Courier New
        // share LiberationMono, yet only the second expects true.
        bool bold, trueType;
    };
    const Case cases[] = {
        {"MS Sans Serif", 0, 400, FontFamily::LiberationSans, false, false},
        {"tahoma", 0, 700, FontFamily::LiberationSans, true, true},
        {"ARIAL", 0, 400, FontFamily::LiberationSans, false, true},
        {"System", 0, 400, FontFamily::LiberationSans, false, false},
        {"Verdana", 0, 400, FontFamily::DejaVuSans, false, true},
        {"Arial Black", 0, 400, FontFamily::DejaVuSans, true, true},
        {"Times New Roman", 0, 400, FontFamily::LiberationSerif, false, true},
        {"MS Serif", 0, 400, FontFamily::LiberationSerif, false, false},
        {"Courier New", 0, 400, FontFamily::LiberationMono, false, true},
        {"Courier", 0, 400, FontFamily::LiberationMono, false, false},
        {"Lucida Console", 0, 400, FontFamily::DejaVuSansMono, false, true},
        {"Fixedsys", 0, 400, FontFamily::DejaVuSansMono, false, false},
        {"Terminal", 0, 400, FontFamily::DejaVuSansMono, false, false},
        {"Small Fonts", 0, 400, FontFamily::LiberationSans, false, false},
        {"Unknown Face", VARIABLE_PITCH, 400, FontFamily::LiberationSans, false, true},
        {"Unknown Face", FF_ROMAN, 599, FontFamily::LiberationSerif, false, true},
        {"Unknown Face", FIXED_PITCH, 600, FontFamily::LiberationMono, true, true},
        {"Unknown Face", FF_MODERN | VARIABLE_PITCH, 400, FontFamily::LiberationMono, false, true},
    };
    for (const Case& c : cases) {
        LOGFONT lf;
        lf.lfFaceName = c.face;
        lf.lfPitchAndFamily = c.pitchAndFamily;
        lf.lfWeight = c.weight;
        FaceChoice f = MapFace(lf);
        EXPECT_EQ(f.family, c.family) << c.face;
        EXPECT_EQ(f.bold, c.bold) << c.face;
        EXPECT_EQ(f.trueType, c.trueType) << c.face;
    }
    // The two flags are bold, then italic. The slanted file is called Italic in the Liberation
    // fonts and Oblique in the DejaVu fonts, so both spellings are checked.
    EXPECT_EQ(FontFilePath(FontFamily::LiberationSans, true, true),
              "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf");
    EXPECT_EQ(FontFilePath(FontFamily::DejaVuSansMono, false, true),
              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf");
    // Twenty is the five families in the table times the four combinations of bold and italic.
    EXPECT_EQ(PinnedFontFiles().size(), 20u);
}

// Widths count decoded characters, not bytes: "Дом" is six bytes of UTF-8 but three glyphs, so 9.
// The invalid byte \xFF still takes one glyph of 3, and an empty string has width 0 but keeps the
// cell height of 5.
TEST(TextOut, ExtentsAreSumsOfAdvancesAndTheCellHeight) {
    Canvas cv(1, 1);
    SelectFont f(cv.dc(), Font(-5));
    struct Case {
        const char* text;
        int cx;
    };
    const Case cases[] = {{"ab", 6}, {"", 0}, {"Дом", 9}, {"\xFF", 3}, {"a b", 9}};
    for (const Case& c : cases) {
        SIZE s;
        GetTextExtentPoint32(cv.dc(), c.text, s);
        EXPECT_EQ(s, (SIZE{c.cx, 5})) << c.text;
    }
}

TEST(TextOut, AlignmentPlacesTheReferencePoint) {
    // "ab" with its cell at (1, 1): boxes at x 1..2 and 4..5, rows 1..4 (baseline 5).
    const std::string transparent = Rows({"..........", ".XX.XX....", ".XX.XX....", ".XX.XX....", ".XX.XX....",
                                          "..........", ".........."});
    struct Case {
        unsigned align;
        int x, y;
    };
    // Each row must put the cell at (1, 1) with the baseline at 5, which is why one grid serves
    // them all. Right and bottom: 7 - 6 = 1 and 6 - 1 = 5. Centre: 4 - 6 / 2 = 1, with y already
    // on the baseline.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, 1, 1},      // baseline at y + ascent
        {TA_RIGHT | TA_BOTTOM, 7, 6},  // x - cx, baseline at y - descent
        {TA_CENTER | TA_BASELINE, 4, 5},
    };
    for (const Case& c : cases) {
        Canvas cv(10, 7);
        SelectFont f(cv.dc(), Font(-5));
        // Without the cell fill, the grid shows only where the glyph boxes land.
        SetBkMode(cv.dc(), TRANSPARENT);
        SetTextAlign(cv.dc(), c.align);
        TextOut(cv.dc(), c.x, c.y, "ab");
        EXPECT_EQ(cv.Grid(kInk), transparent) << c.align;
    }
}

TEST(TextOut, OpaqueCellUnderlineAndStrikeOut) {
    {
        Canvas cv(10, 7);
        SelectFont f(cv.dc(), Font(-5));
        // The cell is 6 wide and 5 high from (1, 1), so red shows in the gap column after each box
        // and across the whole descent row 5.
        SetBkColor(cv.dc(), kRed);  // OPAQUE is the default mode
        TextOut(cv.dc(), 1, 1, "ab");
        EXPECT_EQ(cv.Grid(kInk), Rows({"..........", ".XXoXXo...", ".XXoXXo...", ".XXoXXo...", ".XXoXXo...",
                                       ".oooooo...", ".........."}));
    }
    {
        // With the baseline at 5, the underline falls in row 6 and the strike-out in row 5 - 4 / 2
        // = 3. Both run over columns 1 to 6, including the gaps that the glyph boxes leave.
        LOGFONT lf = Font(-5);
        lf.lfUnderline = true;
        lf.lfStrikeOut = true;
        Canvas cv(10, 7);
        SelectFont f(cv.dc(), lf);
        SetBkMode(cv.dc(), TRANSPARENT);
        TextOut(cv.dc(), 1, 1, "ab");
        // Underline one row below the baseline, strike-out ascent / 2 above it, across the advance width.
        EXPECT_EQ(cv.Grid(kInk), Rows({"..........", ".XX.XX....", ".XX.XX....", ".XXXXXX...", ".XX.XX....",
                                       "..........", ".XXXXXX..."}));
    }
}

TEST(TextOut, EscapementRotatesTheRunAboutTheReferencePoint) {
    // 90 degrees counter-clockwise about (2, 8): the baseline runs upwards at x = 2 + ascent, glyph i
    // starts at y = 8 - 3i and covers two rows above it and the four columns left of the baseline.
    Canvas cv(8, 10);
    SelectFont f(cv.dc(), Font(-5, 900));
    SetBkMode(cv.dc(), TRANSPARENT);
    TextOut(cv.dc(), 2, 8, "ab");
    EXPECT_EQ(cv.Grid(kInk), Rows({"........", "........", "........", "..XXXX..", "..XXXX..", "........",
                                   "..XXXX..", "..XXXX..", "........", "........"}));
    // Recording starts after the first TextOut, so exactly one call is expected. Its last three
    // fields are the text colour, the alignment and the escapement.
    auto rec = StartRecording(cv.dc());
    TextOut(cv.dc(), 2, 8, "ab");
    EXPECT_EQ(rec->calls, std::vector<std::string>{"TextOut(2,8,\"ab\",$00000000,0,900)"});
}

TEST(ExtTextOut, OpaqueRectangleAndClipping) {
    Canvas cv(10, 7);
    SelectFont f(cv.dc(), Font(-5));
    // ETO_OPAQUE must fill the rectangle even in TRANSPARENT mode; the mode governs only the text
    // cell.
    SetBkMode(cv.dc(), TRANSPARENT);
    SetBkColor(cv.dc(), kRed);
    RECT r{0, 0, 3, 7};
    // The rectangle ends before column 3, so "a" at columns 1 and 2 is drawn in full and "b" at 4
    // and 5 is clipped away.
    ExtTextOut(cv.dc(), 1, 1, ETO_OPAQUE | ETO_CLIPPED, &r, "ab");
    EXPECT_EQ(cv.Grid(kInk), Rows({"ooo.......", "oXX.......", "oXX.......", "oXX.......", "oXX.......",
                                   "ooo.......", "ooo......."}));
}

// One row of the DT_CALCRECT table. The result always equals expected.bottom because the rectangle
// starts at y = 0, while expected.right is the widest line and may exceed width when a word cannot
// be broken.
struct DrawCase {
    const char* name;
    const char* text;
    unsigned format;
    int width;
    RECT expected;  // the rectangle after DT_CALCRECT from (0, 0, width, 100)
    int result;
};

TEST(DrawText, CalcRectTable) {
    // For ellipses, count the dots as glyphs: "a..." fills 12. "ab cd..." would need 24 of the 21
    // available, so the word form falls back to "ab..." at 15. "a/bcdef/gh" needs 30 and shrinks
    // to "a/.../gh", eight glyphs or 24. In single-line mode CR and LF take no width, whereas an
    // unexpanded tab counts as a glyph.
    const DrawCase cases[] = {
        {"single line", "abc", DT_SINGLELINE, 50, {0, 0, 9, 5}, 5},
        {"line breaks", "ab\r\ncd\ne", 0, 50, {0, 0, 6, 15}, 15},
        {"CR alone breaks", "ab\rcd", 0, 50, {0, 0, 6, 10}, 10},
        {"a final break opens no line", "ab\r\n", 0, 50, {0, 0, 6, 5}, 5},
        {"empty line kept", "ab\n\ncd", 0, 50, {0, 0, 6, 15}, 15},
        {"single line ignores breaks", "ab\r\ncd", DT_SINGLELINE, 50, {0, 0, 12, 5}, 5},
        {"empty text", "", 0, 50, {0, 0, 0, 0}, 0},
        {"word break", "aa bb cc", DT_WORDBREAK, 15, {0, 0, 15, 10}, 10},
        {"a long word stays whole", "aaaaaa bb", DT_WORDBREAK, 9, {0, 0, 18, 10}, 10},
        {"blanks at the break dropped", "a   b", DT_WORDBREAK, 3, {0, 0, 3, 10}, 10},
        {"leading blanks kept", "  ab", DT_WORDBREAK, 50, {0, 0, 12, 5}, 5},
        {"trailing blanks kept when they fit", "ab  ", DT_WORDBREAK, 50, {0, 0, 12, 5}, 5},
        {"trailing blanks dropped at a break", "ab  ", DT_WORDBREAK, 9, {0, 0, 6, 5}, 5},
        {"many lines", "aa bb cc dd ee ff gg", DT_WORDBREAK, 15, {0, 0, 15, 20}, 20},
        {"word break in each paragraph", "aa bb\ncc", DT_WORDBREAK, 6, {0, 0, 6, 15}, 15},
        {"prefix", "&File", 0, 50, {0, 0, 12, 5}, 5},
        {"no prefix", "&File", DT_NOPREFIX, 50, {0, 0, 15, 5}, 5},
        {"double ampersand", "a&&b", 0, 50, {0, 0, 9, 5}, 5},
        {"lone trailing ampersand", "ab&", 0, 50, {0, 0, 9, 5}, 5},
        {"tabs expanded every 8 average widths", "a\tb", DT_EXPANDTABS, 50, {0, 0, 27, 5}, 5},
        {"tab after the first stop", "aaaaaaaaa\tb", DT_EXPANDTABS, 99, {0, 0, 51, 5}, 5},
        {"tab as a glyph", "a\tb", 0, 50, {0, 0, 9, 5}, 5},
        {"end ellipsis", "abcdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, 12, {0, 0, 12, 5}, 5},
        {"end ellipsis keeps a fitting line", "abcd", DT_SINGLELINE | DT_END_ELLIPSIS, 12, {0, 0, 12, 5}, 5},
        {"word ellipsis", "ab cd ef", DT_SINGLELINE | DT_WORD_ELLIPSIS, 21, {0, 0, 15, 5}, 5},
        {"path ellipsis", "c:\\dir\\file", DT_SINGLELINE | DT_PATH_ELLIPSIS, 30, {0, 0, 30, 5}, 5},
        {"path ellipsis, forward slash", "a/bcdef/gh", DT_SINGLELINE | DT_PATH_ELLIPSIS, 24, {0, 0, 24, 5}, 5},
        {"right-to-left reading has no effect", "abc", DT_SINGLELINE | DT_RTLREADING, 50, {0, 0, 9, 5}, 5},
    };
    Canvas cv(1, 1);
    SelectFont f(cv.dc(), Font(-5));
    for (const DrawCase& c : cases) {
        // DT_CALCRECT overwrites the rectangle, so each case needs a fresh one. The count of -1
        // means the text runs to its terminating null.
        RECT r{0, 0, c.width, 100};
        int result = DrawText(cv.dc(), c.text, -1, r, c.format | DT_CALCRECT);
        EXPECT_EQ(r, c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    // count limits the bytes taken.
    RECT r{0, 0, 50, 100};
    // Only "ab" is measured, two glyphs of 3.
    DrawText(cv.dc(), "abcdef", 2, r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.right, 6);
}

// Draws into a one-row-of-text canvas and returns the columns that hold ink in the middle glyph row.
std::string InkColumns(const char* text, unsigned format, RECT r, int canvasWidth, int row = 2) {
    // Twelve rows leave room for a second line or for text aligned to the bottom of a 12-high
    // rectangle.
    Canvas cv(canvasWidth, 12);
    SelectFont f(cv.dc(), Font(-5));
    SetBkMode(cv.dc(), TRANSPARENT);
    DrawText(cv.dc(), text, -1, r, format);
    std::string s;
    // Only exact black counts as ink; background and clipped pixels both become dots.
    for (int x = 0; x < canvasWidth; ++x) s += cv.surface().Get(x, row) == kBlack ? 'X' : '.';
    return s;
}

// Samples one pixel row per case, chosen to cross the feature under test. With the top at 0, glyph
// boxes fill rows 0 to 3 and a prefix underline falls in row 5; a second line starts at 5, so its
// boxes fill rows 5 to 8 and row 7 crosses them. The underline case uses a rectangle 12 high
// because one of height 5 would clip row 5 away.
TEST(DrawText, AlignmentEllipsesAndClippingAsDrawn) {
    struct Case {
        const char* name;
        const char* text;
        unsigned format;
        RECT rect;
        int row;
        std::string ink;
    };
    const Case cases[] = {
        {"left", "ab", DT_SINGLELINE, {0, 0, 12, 5}, 2, "XX.XX......."},
        {"centre: (12 - 6) / 2", "ab", DT_SINGLELINE | DT_CENTER, {0, 0, 12, 5}, 2, "...XX.XX...."},
        {"right", "ab", DT_SINGLELINE | DT_RIGHT, {0, 0, 12, 5}, 2, "......XX.XX."},
        {"tab stop at 24", "a\tb", DT_SINGLELINE | DT_EXPANDTABS, {0, 0, 28, 5}, 2, "XX......................XX.."},
        {"end ellipsis: a...", "abcdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, {0, 0, 12, 5}, 2, "XX.XX.XX.XX."},
        {"clipped at the rectangle", "abcd", DT_SINGLELINE, {0, 0, 5, 5}, 2, "XX.XX......."},
        {"unclipped with DT_NOCLIP", "abcd", DT_SINGLELINE | DT_NOCLIP, {0, 0, 5, 5}, 2, "XX.XX.XX.XX."},
        {"prefix underline under its glyph only", "&ab", DT_SINGLELINE, {0, 0, 12, 12}, 5, "XXX........."},
        {"second line is tmHeight lower", "a\nb", 0, {0, 0, 12, 12}, 7, "XX.........."},
        {"vertically centred: top (12 - 5) / 2 = 3", "ab", DT_SINGLELINE | DT_VCENTER, {0, 0, 12, 12}, 3, "XX.XX......."},
        {"bottom: top 12 - 5 = 7", "ab", DT_SINGLELINE | DT_BOTTOM, {0, 0, 12, 12}, 8, "XX.XX......."},
    };
    // The canvas is as wide as the expected string, so both sides of the comparison have the same
    // length.
    for (const Case& c : cases) EXPECT_EQ(InkColumns(c.text, c.format, c.rect, int(c.ink.size()), c.row), c.ink) << c.name;
    // The ellipsis is three full stops: the fixed engine draws them as boxes like any glyph, so the
    // columns cannot tell; the width can (four glyphs fill exactly 12).
}

// The return value is measured from the top of the rectangle to the bottom of the text, so it
// includes the alignment offset: 3 + 5 = 8 when centred and 7 + 5 = 12 at the bottom.
TEST(DrawText, ReturnValueAndRecording) {
    Canvas cv(20, 20);
    SelectFont f(cv.dc(), Font(-5));
    // The same rectangle serves every call; without DT_CALCRECT it must stay as it is, and the
    // recorded 0,0,20,12 at the end depends on that.
    RECT r{0, 0, 20, 12};
    EXPECT_EQ(DrawText(cv.dc(), "ab", -1, r, DT_SINGLELINE | DT_VCENTER), 3 + 5);
    EXPECT_EQ(DrawText(cv.dc(), "ab", -1, r, DT_SINGLELINE | DT_BOTTOM), 12);
    EXPECT_EQ(DrawText(cv.dc(), "ab", -1, r, DT_VCENTER), 5);  // without DT_SINGLELINE: ignored
    EXPECT_EQ(DrawText(cv.dc(), "a\nb", -1, r, 0), 10);
    // $8824: end ellipsis, no prefix, single line, vertically centred.
    auto rec = StartRecording(cv.dc());
    EXPECT_EQ(DrawText(cv.dc(), "a&b", -1, r, 0x8824), 8);
    EXPECT_EQ(rec->calls, std::vector<std::string>{"DrawText(\"a&b\",0,0,20,12,$00008824)"});
}

}  // namespace
