// The Qt font engine on the pinned fonts: two-colour text, extents as sums of advances with the cell
// height, metrics against the font files' own tables (read by tools/oracles/ttf_metrics.py), and a
// recorded table of the metrics of every mapped face at -11 and -13.
#include <cmath>

#include "platform/base/text.h"
#include "platform/qt/tests/qt_test_util.h"

using namespace gdi;
using namespace kvtest;

namespace {

struct Face {
    const char* name;
    int weight;
};
// One face name per row of the mapping table, and the bold caption font.
const Face kFaces[] = {
    {"MS Sans Serif", 400}, {"Tahoma", 700},    {"Verdana", 400},        {"Arial Black", 400},
    {"Times New Roman", 400}, {"Courier New", 400}, {"Lucida Console", 400},
};

TEST(QtText, GlyphsHaveExactlyTwoColoursAtEveryAngle) {
    for (const Face& f : kFaces)
        for (int esc : {0, 300, 900}) {
            Canvas cv(160, 160);
            SelectFont sf(cv.dc(), Font(f.name, -13, f.weight, esc));
            SetBkMode(cv.dc(), TRANSPARENT);
            TextOut(cv.dc(), 40, 100, "Hello, Мир! 0123 ёжик");
            auto colours = cv.Colours();
            EXPECT_EQ(colours, (std::set<COLORREF>{0x000000, 0xFFFFFF})) << f.name << " " << esc;
        }
}

TEST(QtText, ExtentsAreSumsOfAdvancesWithTheCellHeight) {
    const std::string texts[] = {"Hello, World", "Пролёт 120 м", "Wj|", "iiii", "WWWW"};
    for (const Face& f : kFaces)
        for (int h : {-11, -13}) {
            Canvas cv(1, 1);
            SelectFont sf(cv.dc(), Font(f.name, h, f.weight));
            TEXTMETRIC tm;
            GetTextMetrics(cv.dc(), tm);
            EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
            for (const std::string& t : texts) {
                SIZE whole;
                GetTextExtentPoint32(cv.dc(), t, whole);
                int sum = 0;
                std::size_t i = 0;
                while (i < t.size()) {
                    std::size_t n = 1;
                    while (i + n < t.size() && (static_cast<unsigned char>(t[i + n]) & 0xC0) == 0x80) ++n;
                    SIZE one;
                    GetTextExtentPoint32(cv.dc(), t.substr(i, n), one);
                    EXPECT_EQ(one.cy, tm.tmHeight);
                    sum += one.cx;
                    i += n;
                }
                EXPECT_EQ(whole.cx, sum) << f.name << " " << t;
                EXPECT_EQ(whole.cy, tm.tmHeight) << f.name << " " << t;
            }
        }
}

TEST(QtText, MetricsAgreeWithTheFontFilesOwnTables) {
    const char32_t chars[] = {U'A', U'W', U'a', U'i', U'0', U' ', U'Д', U'ж'};
    for (const Face& f : kFaces) {
        FaceChoice face = MapFace(Font(f.name, -11, f.weight));
        std::string args = FontFilePath(face.family, face.bold, face.italic);
        for (char32_t c : chars) args += " " + std::to_string(unsigned(c));
        std::istringstream out(RunOracle("ttf_metrics.py", args));
        std::string key;
        double upem = 0, asc = 0, desc = 0;
        std::map<unsigned, double> design;
        while (out >> key) {
            if (key == "upem") out >> upem;
            else if (key == "hhea") out >> asc >> desc;
            else if (key == "win") { double a, b; out >> a >> b; }
            else if (key == "adv") { unsigned cp; double a; out >> cp >> a; design[cp] = a; }
        }
        ASSERT_GT(upem, 0) << "oracle failed for " << args;
        for (int size : {11, 13, 24}) {
            LOGFONT lf = Font(f.name, -size, f.weight);
            auto font = FontOf(CreateFontIndirect(lf));
            const TEXTMETRIC& tm = font->Metrics();
            EXPECT_EQ(tm.tmAscent, int(std::ceil(asc * size / upem))) << f.name << " " << size;
            EXPECT_EQ(tm.tmDescent, int(std::ceil(-desc * size / upem))) << f.name << " " << size;
            EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - size);
            for (char32_t c : chars) {
                // Monochrome hinting moves an advance by at most two pixels from the design advance at
                // these sizes (the fonts carry no hdmx table to compare the hinted widths with).
                double exact = design[unsigned(c)] * size / upem;
                EXPECT_LE(std::abs(font->Advance(c) - exact), 2.0) << f.name << " " << size << " U+" << unsigned(c);
            }
            EXPECT_EQ(tm.tmPitchAndFamily & TMPF_TRUETYPE, face.trueType ? TMPF_TRUETYPE : 0);
        }
    }
}

TEST(QtText, RecordedMetricsOfEveryMappedFace) {
    // Recorded once from the pinned Debian fonts and reviewed (ascent and descent agree with the
    // oracle test above); a font package update may change them.
    struct Row {
        const char* face;
        int weight, height;
        int ascent, descent, ave, extentHello;  // extent of "Hello, Мир"
    };
    const Row rows[] = {
    {"MS Sans Serif", 400, -11, 10, 3, 6, 49},
    {"MS Sans Serif", 400, -13, 12, 3, 8, 62},
    {"Tahoma", 700, -11, 10, 3, 7, 57},
    {"Tahoma", 700, -13, 12, 3, 8, 68},
    {"Verdana", 400, -11, 11, 3, 6, 59},
    {"Verdana", 400, -13, 13, 4, 7, 67},
    {"Arial Black", 400, -11, 11, 3, 6, 68},
    {"Arial Black", 400, -13, 13, 4, 7, 79},
    {"Times New Roman", 400, -11, 10, 3, 6, 53},
    {"Times New Roman", 400, -13, 12, 3, 7, 60},
    {"Courier New", 400, -11, 10, 4, 7, 70},
    {"Courier New", 400, -13, 11, 4, 8, 80},
    {"Lucida Console", 400, -11, 11, 3, 7, 70},
    {"Lucida Console", 400, -13, 13, 4, 8, 80},
    };
    for (const Row& r : rows) {
        Canvas cv(1, 1);
        SelectFont sf(cv.dc(), Font(r.face, r.height, r.weight));
        TEXTMETRIC tm;
        GetTextMetrics(cv.dc(), tm);
        SIZE s;
        GetTextExtentPoint32(cv.dc(), "Hello, Мир", s);
        EXPECT_EQ(tm.tmAscent, r.ascent) << r.face << " " << r.height;
        EXPECT_EQ(tm.tmDescent, r.descent) << r.face << " " << r.height;
        EXPECT_EQ(tm.tmAveCharWidth, r.ave) << r.face << " " << r.height;
        EXPECT_EQ(s.cx, r.extentHello) << r.face << " " << r.height;
    }
}

TEST(QtText, APositiveHeightPicksTheLargestSizeWhoseCellFits) {
    for (const Face& f : kFaces)
        for (int cell : {12, 13, 16, 20}) {
            Canvas cv(1, 1);
            TEXTMETRIC tm, bigger;
            {
                SelectFont sf(cv.dc(), Font(f.name, cell, f.weight));
                GetTextMetrics(cv.dc(), tm);
            }
            int em = tm.tmHeight - tm.tmInternalLeading;
            {
                SelectFont sf(cv.dc(), Font(f.name, -(em + 1), f.weight));
                GetTextMetrics(cv.dc(), bigger);
            }
            EXPECT_LE(tm.tmHeight, cell) << f.name << " " << cell;
            EXPECT_GT(bigger.tmHeight, cell) << f.name << " " << cell;
        }
}

TEST(QtText, AMissingGlyphDrawsGlyphZero) {
    Canvas cv(40, 30);
    SelectFont sf(cv.dc(), Font("Arial", -13));
    SetBkMode(cv.dc(), TRANSPARENT);
    TextOut(cv.dc(), 5, 5, "\xF4\x8F\xBF\xBD");  // U+10FFFD, in no pinned font
    EXPECT_EQ(cv.Colours().size(), 2u);         // something was drawn
    std::istringstream out(RunOracle("ttf_metrics.py",
                                     FontFilePath(FontFamily::LiberationSans, false, false) + " 1114109"));
    std::string key;
    double upem = 0, adv = 0, skip;
    while (out >> key) {
        if (key == "upem") out >> upem;
        else if (key == "hhea" || key == "win") out >> skip >> skip;
        else if (key == "adv") out >> skip >> adv;
    }
    SIZE s;
    GetTextExtentPoint32(cv.dc(), "\xF4\x8F\xBF\xBD", s);
    ASSERT_GT(upem, 0);
    EXPECT_LE(std::abs(s.cx - adv * 13 / upem), 2.0);
}

// Every pair of printable ASCII and Cyrillic characters in the dialog face, regular and bold, keeps
// background between its glyphs: no ink pixel of the second glyph lies on or next to (diagonals
// included) an ink pixel of the first, so digit runs such as "0.0000192" stay readable. Pairs that
// touch in print too would be listed in kTouchingPairs (none do at these sizes).
TEST(QtText, NeighbouringGlyphsOfTheDialogFaceNeverTouch) {
    const std::set<std::string> kTouchingPairs = {};
    std::vector<std::string> chars;
    for (char c = '!'; c <= '~'; ++c) chars.push_back(std::string(1, c));
    for (char32_t c = 0x410; c < 0x450; ++c) chars.push_back(std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))});
    chars.push_back("Ё");
    chars.push_back("ё");
    for (int weight : {FW_NORMAL, FW_BOLD})
        for (int height : {-11, -13}) {
            const int origin = 20;
            std::vector<std::vector<std::pair<int, int>>> inks;
            std::vector<int> advances;
            for (const std::string& c : chars) {
                Canvas cv(60, 40);
                SelectFont sf(cv.dc(), Font("MS Sans Serif", height, weight));
                SetBkMode(cv.dc(), TRANSPARENT);
                TextOut(cv.dc(), origin, 10, c);
                std::vector<std::pair<int, int>> ink;
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 60; ++x)
                        if (cv.surface().Get(x, y) == 0x000000) ink.emplace_back(x - origin, y);
                SIZE s;
                GetTextExtentPoint32(cv.dc(), c, s);
                EXPECT_FALSE(ink.empty()) << c;
                inks.push_back(std::move(ink));
                advances.push_back(s.cx);
            }
            int touching = 0;
            std::string shown;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                std::set<std::pair<int, int>> near;
                for (auto [x, y] : inks[i])
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) near.emplace(x + dx - advances[i], y + dy);
                for (std::size_t j = 0; j < chars.size(); ++j) {
                    bool touch = false;
                    for (auto p : inks[j])
                        if (near.count(p)) {
                            touch = true;
                            break;
                        }
                    if (touch && !kTouchingPairs.count(chars[i] + chars[j])) {
                        ++touching;
                        if (shown.size() < 400) shown += chars[i] + chars[j] + " ";
                    }
                }
            }
            EXPECT_EQ(touching, 0) << "weight " << weight << " height " << height << ": " << shown;

            // A run places each glyph at the sum of the advances before it, as the pairs above assume.
            std::string run;
            for (const std::string& c : chars) run += c;
            Canvas whole(2000, 40), parts(2000, 40);
            SelectFont a(whole.dc(), Font("MS Sans Serif", height, weight));
            SelectFont b(parts.dc(), Font("MS Sans Serif", height, weight));
            SetBkMode(whole.dc(), TRANSPARENT);
            SetBkMode(parts.dc(), TRANSPARENT);
            TextOut(whole.dc(), 2, 10, run);
            int x = 2;
            for (std::size_t i = 0; i < chars.size(); ++i) {
                TextOut(parts.dc(), x, 10, chars[i]);
                x += advances[i];
            }
            int differing = 0;
            for (int y = 0; y < 40; ++y)
                for (int px = 0; px < 2000; ++px) differing += whole.surface().Get(px, y) != parts.surface().Get(px, y);
            EXPECT_EQ(differing, 0) << "weight " << weight << " height " << height;
        }
}

// A mark that ends a word stands as close to it as the word's letters stand to each other: in the
// captions of Tarvel's sum field, in both languages and in the dialog face's four cuts, the blank
// columns between the last letter and the comma are no more than the widest blank between two letters
// of the caption's words (measured in each glyph's own cell: the caption drawn once, the cells from the
// advances), and never none. "spans, m" showed three blank columns before the comma, one more than
// between any two letters.
TEST(QtText, AClosingMarkDoesNotStandApartFromTheWordItEnds) {
    const std::vector<std::u32string> captions = {U"Sum of input spans, m", U"Сумма введённых пролётов, м"};
    for (int weight : {FW_NORMAL, FW_BOLD})
        for (int height : {-11, -13})
            for (const std::u32string& caption : captions) {
                const int x0 = 10, y0 = 5;
                Canvas cv(400, 30);
                SelectFont sf(cv.dc(), Font("MS Sans Serif", height, weight));
                SetBkMode(cv.dc(), TRANSPARENT);
                TextOut(cv.dc(), x0, y0, plat::Utf32ToUtf8(caption));
                // Each character's cell and the first and last ink column inside it.
                struct Cell {
                    char32_t c;
                    int left, right, inkLeft = 1 << 20, inkRight = -1;
                };
                std::vector<Cell> cells;
                int x = x0;
                for (char32_t c : caption) {
                    SIZE s;
                    GetTextExtentPoint32(cv.dc(), plat::Utf32ToUtf8(std::u32string(1, c)), s);
                    cells.push_back({c, x, x + s.cx});
                    x += s.cx;
                }
                for (Cell& cell : cells)
                    for (int px = cell.left; px < cell.right; ++px)
                        for (int y = 0; y < 30; ++y)
                            if (cv.surface().Get(px, y) == 0x000000) {
                                cell.inkLeft = std::min(cell.inkLeft, px);
                                cell.inkRight = std::max(cell.inkRight, px);
                            }
                int widestBetweenLetters = 0, beforeComma = -1;
                for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
                    const Cell &a = cells[i], &b = cells[i + 1];
                    if (a.c == U' ' || b.c == U' ') continue;
                    const int gap = b.inkLeft - a.inkRight - 1;
                    if (b.c == U',') beforeComma = gap;
                    else if (a.c != U',') widestBetweenLetters = std::max(widestBetweenLetters, gap);
                }
                const std::string where = plat::Utf32ToUtf8(caption) + " weight " + std::to_string(weight) +
                                          " height " + std::to_string(height);
                EXPECT_GE(beforeComma, 1) << where;
                EXPECT_LE(beforeComma, widestBetweenLetters) << where;
            }
}

}  // namespace
