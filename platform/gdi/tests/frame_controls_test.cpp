// DrawEdge rings and the DrawFrameControl pictures against character maps written from the rules of
// the drawing model (platform/docs/gui-layer.md §2.3 rule 8, §2.8).
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/tests/grid.h"

using namespace gdi;
using namespace kvtest;

namespace {

// Compares the pixels at (x0, y0) with a character map; letters resolve through `colour`, '.' means
// "untouched" (the canvas colour `background`).
void ExpectMap(const Canvas& cv, int x0, int y0, std::initializer_list<const char*> rows,
               const std::function<TColor(char)>& colour, COLORREF background, const char* what) {
    int y = y0;
    for (const char* row : rows) {
        for (int x = 0; row[x]; ++x) {
            char ch = row[x];
            COLORREF want = ch == '.' ? background : ColorToRGB(colour(ch));
            EXPECT_EQ(cv.surface().Get(x0 + x, y), want) << what << " at " << x << "," << (y - y0) << " '" << ch << "'";
        }
        ++y;
    }
}

TColor EdgeColour(char c) {
    switch (c) {
        case 'L': return cl3DLight;
        case 'D': return cl3DDkShadow;
        case 'H': return clBtnHighlight;
        case 'S': return clBtnShadow;
        case 'F': return clBtnFace;
        case 'W': return clWindowFrame;
        case 'w': return clWindow;
        case 'X': return clBtnText;
        case 'k': return clWindowText;
        default: return clNone;
    }
}

TEST(DrawEdge, RingsSidesAndAdjust) {
    {
        Canvas cv(6, 5);
        cv.Clear(kRed);
        RECT r{0, 0, 6, 5};
        DrawEdge(cv.dc(), r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        ExpectMap(cv, 0, 0, {"LLLLLD", "LHHHSD", "LHFFSD", "LSSSSD", "DDDDDD"}, EdgeColour, kRed, "raised");
        EXPECT_EQ(r, (RECT{0, 0, 6, 5}));  // no BF_ADJUST: unchanged
    }
    {
        Canvas cv(5, 4);
        cv.Clear(kRed);
        RECT r{0, 0, 5, 4};
        DrawEdge(cv.dc(), r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        ExpectMap(cv, 0, 0, {"SSSSH", "SDDLH", "SLLLH", "HHHHH"}, EdgeColour, kRed, "sunken");
        EXPECT_EQ(r, (RECT{2, 2, 3, 2}));
    }
    {
        Canvas cv(4, 3);
        cv.Clear(kRed);
        RECT r{0, 0, 4, 3};
        DrawEdge(cv.dc(), r, EDGE_RAISED, BF_TOPLEFT | BF_ADJUST);
        ExpectMap(cv, 0, 0, {"LLLL", "LHHH", "LH.."}, EdgeColour, kRed, "top-left only");
        EXPECT_EQ(r, (RECT{2, 2, 4, 3}));
    }
    {
        // Flat: the outer ring in clBtnShadow, the inner in clBtnFace; mono: clWindowFrame and clWindow.
        Canvas cv(4, 4);
        cv.Clear(kRed);
        RECT r{0, 0, 4, 4};
        DrawEdge(cv.dc(), r, EDGE_RAISED, BF_RECT | BF_FLAT);
        ExpectMap(cv, 0, 0, {"SSSS", "SFFS", "SFFS", "SSSS"}, EdgeColour, kRed, "flat");
        DrawEdge(cv.dc(), r, BDR_SUNKENOUTER, BF_RECT | BF_MONO);
        ExpectMap(cv, 0, 0, {"WWWW", "WFFW", "WFFW", "WWWW"}, EdgeColour, kRed, "mono");
    }
}

TColor BoxColour(char c) {
    switch (c) {
        case 'a': return clBtnShadow;
        case 'b': return clBtnHighlight;
        case 'c': return cl3DDkShadow;
        case 'd': return cl3DLight;
        case 'w': return clWindow;
        case 'f': return clBtnFace;
        case 'k': return clWindowText;
        case 's': return clBtnShadow;
        default: return clNone;
    }
}

TEST(DrawFrameControl, CheckBoxPictures) {
    // Outer ring: top and left a, bottom and right b drawn second (b owns the bottom-left and top-right
    // corners); inner ring c / d likewise; interior w. The mark: columns 3..9 from rows 5,6,7,6,5,4,3,
    // three pixels tall.
    struct Case {
        unsigned state;
        std::initializer_list<const char*> map;
    };
    const Case cases[] = {
        {DFCS_BUTTONCHECK,
         {"aaaaaaaaaaaab", "accccccccccdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb",
          "acwwwwwwwwwdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb", "acwwwwwwwwwdb", "adddddddddddb",
          "bbbbbbbbbbbbb"}},
        {DFCS_BUTTONCHECK | DFCS_CHECKED,
         {"aaaaaaaaaaaab", "accccccccccdb", "acwwwwwwwwwdb", "acwwwwwwwkwdb", "acwwwwwwkkwdb", "acwkwwwkkkwdb",
          "acwkkwkkkwwdb", "acwkkkkkwwwdb", "acwwkkkwwwwdb", "acwwwkwwwwwdb", "acwwwwwwwwwdb", "adddddddddddb",
          "bbbbbbbbbbbbb"}},
        {DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE,
         {"aaaaaaaaaaaab", "accccccccccdb", "acfffffffffdb", "acfffffffsfdb", "acffffffssfdb", "acfsfffsssfdb",
          "acfssfsssffdb", "acfsssssfffdb", "acffsssffffdb", "acfffsfffffdb", "acfffffffffdb", "adddddddddddb",
          "bbbbbbbbbbbbb"}},
        {DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_BUTTON3STATE,
         {"aaaaaaaaaaaab", "accccccccccdb", "acfffffffffdb", "acfffffffsfdb", "acffffffssfdb", "acfsfffsssfdb",
          "acfssfsssffdb", "acfsssssfffdb", "acffsssffffdb", "acfffsfffffdb", "acfffffffffdb", "adddddddddddb",
          "bbbbbbbbbbbbb"}},
        {DFCS_BUTTONCHECK | DFCS_PUSHED,
         {"aaaaaaaaaaaab", "accccccccccdb", "acfffffffffdb", "acfffffffffdb", "acfffffffffdb", "acfffffffffdb",
          "acfffffffffdb", "acfffffffffdb", "acfffffffffdb", "acfffffffffdb", "acfffffffffdb", "adddddddddddb",
          "bbbbbbbbbbbbb"}},
    };
    for (const Case& c : cases) {
        // Centred: a 17 x 15 rectangle at (1, 1) puts the box at (1 + 2, 1 + 1).
        Canvas cv(19, 17);
        cv.Clear(kRed);
        RECT r{1, 1, 18, 16};
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, c.state);
        ExpectMap(cv, 3, 2, c.map, BoxColour, kRed, "check box");
        EXPECT_EQ(cv.surface().Get(2, 2), kRed);  // nothing outside the 13 x 13 box
    }
}

TEST(DrawFrameControl, RadioPictures) {
    const std::initializer_list<const char*> plain = {
        "....aaaa....", "..aaccccaa..", ".accwwwwcdb.", ".acwwwwwwdb.", "acwwwwwwwwdb", "acwwwwwwwwdb",
        "acwwwwwwwwdb", "acwwwwwwwwdb", ".acwwwwwwdb.", ".addwwwwddb.", "..bbddddbb..", "....bbbb....",
    };
    // The dot: rows 4 and 7 columns 5-6, rows 5-6 columns 4-7.
    const std::initializer_list<const char*> checked = {
        "....aaaa....", "..aaccccaa..", ".accwwwwcdb.", ".acwwwwwwdb.", "acwwwkkwwwdb", "acwwkkkkwwdb",
        "acwwkkkkwwdb", "acwwwkkwwwdb", ".acwwwwwwdb.", ".addwwwwddb.", "..bbddddbb..", "....bbbb....",
    };
    {
        Canvas cv(12, 12);
        cv.Clear(kRed);
        RECT r{0, 0, 12, 12};
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_TRANSPARENT);
        ExpectMap(cv, 0, 0, plain, BoxColour, kRed, "radio transparent");
    }
    {
        Canvas cv(12, 12);
        cv.Clear(kRed);
        RECT r{0, 0, 12, 12};
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED);
        // Without DFCS_TRANSPARENT the corners take clBtnFace.
        ExpectMap(cv, 0, 0, checked, [](char c) { return c == '.' ? clBtnFace : BoxColour(c); },
                  ColorToRGB(clBtnFace), "radio checked");
    }
}

TEST(DrawFrameControl, ScrollArrowsPushFacesAndCaptionGlyphs) {
    // A 17-pixel button has a 7 x 4 arrow: base 2 * floor((17 - 3) / 4) + 1 = 7, height 4, centred at
    // (5, 6). The 13 x 13 inside of the raised face is shown from (2, 2).
    auto inside = [](unsigned state) {
        Canvas cv(17, 17);
        RECT r{0, 0, 17, 17};
        DrawFrameControl(cv.dc(), r, DFC_SCROLL, state);
        std::string g;
        for (int y = 2; y < 15; ++y) {
            for (int x = 2; x < 15; ++x) {
                COLORREF c = cv.surface().Get(x, y);
                g += c == ColorToRGB(clBtnText) ? 'X' : c == ColorToRGB(clBtnFace) ? '.' : c == ColorToRGB(clBtnHighlight) ? 'h' : c == ColorToRGB(clBtnShadow) ? 's' : '?';
            }
            g += '\n';
        }
        return g;
    };
    EXPECT_EQ(inside(DFCS_SCROLLDOWN), Rows({".............", ".............", ".............", ".............",
                                             "...XXXXXXX...", "....XXXXX....", ".....XXX.....", "......X......",
                                             ".............", ".............", ".............", ".............",
                                             "............."}));
    EXPECT_EQ(inside(DFCS_SCROLLCOMBOBOX), inside(DFCS_SCROLLDOWN));
    EXPECT_EQ(inside(DFCS_SCROLLUP), Rows({".............", ".............", ".............", ".............",
                                           "......X......", ".....XXX.....", "....XXXXX....", "...XXXXXXX...",
                                           ".............", ".............", ".............", ".............",
                                           "............."}));
    // Right: columns from the base at x = 6 (4 wide, 7 tall, top at 5): 7, 5, 3, 1 pixels.
    EXPECT_EQ(inside(DFCS_SCROLLRIGHT), Rows({".............", ".............", ".............", "....X........",
                                              "....XX.......", "....XXX......", "....XXXX.....", "....XXX......",
                                              "....XX.......", "....X........", ".............", ".............",
                                              "............."}));
    // Inactive: the arrow in clBtnHighlight at (1, 1), then clBtnShadow.
    EXPECT_EQ(inside(DFCS_SCROLLUP | DFCS_INACTIVE),
              Rows({".............", ".............", ".............", ".............", "......s......",
                    ".....sss.....", "....sssss....", "...sssssss...", "....hhhhhhh..", ".............",
                    ".............", ".............", "............."}));

    // Pushed: a one-pixel clBtnShadow frame on clBtnFace, the arrow moved by (1, 1).
    Canvas cv(17, 17);
    RECT r{0, 0, 17, 17};
    DrawFrameControl(cv.dc(), r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED);
    EXPECT_EQ(cv.surface().Get(0, 0), ColorToRGB(clBtnShadow));
    EXPECT_EQ(cv.surface().Get(16, 16), ColorToRGB(clBtnShadow));
    EXPECT_EQ(cv.surface().Get(1, 1), ColorToRGB(clBtnFace));
    EXPECT_EQ(cv.surface().Get(6, 7), ColorToRGB(clBtnText));
    EXPECT_EQ(cv.surface().Get(5, 6), ColorToRGB(clBtnFace));

    // Push button with DFCS_ADJUSTRECT returns the inside of the raised face.
    Canvas pb(10, 8);
    RECT pr{0, 0, 10, 8};
    DrawFrameControl(pb.dc(), pr, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT);
    EXPECT_EQ(pr, (RECT{2, 2, 8, 6}));
    EXPECT_EQ(pb.surface().Get(0, 0), ColorToRGB(cl3DLight));
    EXPECT_EQ(pb.surface().Get(9, 7), ColorToRGB(cl3DDkShadow));

    // Caption close: the 8 x 7 cross centred in a 16 x 14 face at (4, 3).
    Canvas cap(16, 14);
    RECT cr{0, 0, 16, 14};
    DrawFrameControl(cap.dc(), cr, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    std::string g;
    for (int y = 3; y < 10; ++y) {
        for (int x = 4; x < 12; ++x) g += cap.surface().Get(x, y) == ColorToRGB(clBtnText) ? 'X' : '.';
        g += '\n';
    }
    EXPECT_EQ(g, Rows({"XX....XX", ".XX..XX.", "..XXXX..", "...XX...", "..XXXX..", ".XX..XX.", "XX....XX"}));
}

}  // namespace
