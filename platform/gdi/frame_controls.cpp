// DrawEdge and DrawFrameControl: the layer's own classic drawings (platform/docs/gui-layer.md §2.3
// rule 8 and §2.8), kept here as character maps. They are the project's own pictures, not copies of
// the original platform's, which cannot be looked at on this machine.
#include <algorithm>
#include <functional>

#include "platform/gdi/dc_internal.h"

namespace gdi {

using namespace detail;

namespace {

Paint Solid(TColor c) {
    Paint p;
    p.colour = ColorToRGB(c);
    return p;
}

// Fills a rectangle given in surface coordinates.
void Fill(DC& dc, int l, int t, int r, int b, TColor c) {
    Paint p = Solid(c);
    for (int y = t; y < b; ++y) PaintSpan(dc, y, l, r, p);
}

// Paints a character map with its top-left at surface (x, y); colourOf gives the colour of a character
// or clNone to leave the pixel untouched.
void PaintMap(DC& dc, int x, int y, const char* const* rows, int count, const std::function<TColor(char)>& colourOf) {
    for (int r = 0; r < count; ++r)
        for (int c = 0; rows[r][c]; ++c) {
            TColor col = colourOf(rows[r][c]);
            if (col != clNone) PaintPixel(dc, x + c, y + r, Solid(col));
        }
}

void Ring(DC& dc, const RECT& r, unsigned flags, TColor topLeft, TColor bottomRight) {
    if (r.Empty()) return;
    // Top-left colour first, bottom-right over it: the bottom-right owns the two far corners.
    if (flags & BF_LEFT) Fill(dc, r.left, r.top, r.left + 1, r.bottom, topLeft);
    if (flags & BF_TOP) Fill(dc, r.left, r.top, r.right, r.top + 1, topLeft);
    if (flags & BF_BOTTOM) Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, bottomRight);
    if (flags & BF_RIGHT) Fill(dc, r.right - 1, r.top, r.right, r.bottom, bottomRight);
}

void Deflate(RECT& r, unsigned flags) {
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
}

// DrawEdge on surface coordinates; returns the rectangle inside the rings.
RECT Edge(DC& dc, RECT r, unsigned edge, unsigned flags) {
    bool mono = flags & BF_MONO, flat = flags & BF_FLAT;
    unsigned outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    if (outer) {
        TColor tl = outer & BDR_RAISEDOUTER ? cl3DLight : clBtnShadow;
        TColor br = outer & BDR_RAISEDOUTER ? cl3DDkShadow : clBtnHighlight;
        if (flat) tl = br = clBtnShadow;
        if (mono) tl = br = clWindowFrame;
        Ring(dc, r, flags, tl, br);
        Deflate(r, flags);
    }
    if (inner) {
        TColor tl = inner & BDR_RAISEDINNER ? clBtnHighlight : cl3DDkShadow;
        TColor br = inner & BDR_RAISEDINNER ? clBtnShadow : cl3DLight;
        if (flat) tl = br = clBtnFace;
        if (mono) tl = br = clWindow;
        Ring(dc, r, flags, tl, br);
        Deflate(r, flags);
    }
    if ((flags & BF_MIDDLE) && !r.Empty()) Fill(dc, r.left, r.top, r.right, r.bottom, mono ? clWindow : clBtnFace);
    return r;
}

RECT ToSurface(DC& dc, const RECT& r) { return {SX(dc, r.left), SY(dc, r.top), SX(dc, r.right), SY(dc, r.bottom)}; }
RECT ToLogical(DC& dc, const RECT& r) {
    int dx = SX(dc, 0), dy = SY(dc, 0);
    return {r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}

// ---- the pictures ----------------------------------------------------------------------------------

// Check box, 13 x 13: a outer top-left, b outer bottom-right, c inner top-left, d inner bottom-right,
// w interior.
const char* const kCheckBox[13] = {
    "aaaaaaaaaaaab",
    "accccccccccdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "acwwwwwwwwwdb",
    "adddddddddddb",
    "bbbbbbbbbbbbb",
};

// The check mark: columns 3..9 of the box, three pixels from these rows.
const int kCheckMarkTop[7] = {5, 6, 7, 6, 5, 4, 3};

// Radio button, 12 x 12, with the same letters; '.' lies outside the circle.
const char* const kRadio[12] = {
    "....aaaa....",
    "..aaccccaa..",
    ".accwwwwcdb.",
    ".acwwwwwwdb.",
    "acwwwwwwwwdb",
    "acwwwwwwwwdb",
    "acwwwwwwwwdb",
    "acwwwwwwwwdb",
    ".acwwwwwwdb.",
    ".addwwwwddb.",
    "..bbddddbb..",
    "....bbbb....",
};

// The checked dot of the radio button.
const char* const kRadioDot[4] = {
    ".xx.",
    "xxxx",
    "xxxx",
    ".xx.",
};

// Caption-button glyphs, centred in the face.
const char* const kClose[7] = {
    "xx....xx",
    ".xx..xx.",
    "..xxxx..",
    "...xx...",
    "..xxxx..",
    ".xx..xx.",
    "xx....xx",
};
const char* const kMinimise[9] = {
    ".........", ".........", ".........", ".........", ".........", ".........", ".........",
    ".xxxxxx..", ".xxxxxx..",
};
const char* const kMaximise[9] = {
    "xxxxxxxxx", "xxxxxxxxx", "x.......x", "x.......x", "x.......x", "x.......x", "x.......x",
    "x.......x", "xxxxxxxxx",
};
const char* const kRestore[9] = {
    "...xxxxxx", "...xxxxxx", "...x....x", "xxxxxx..x", "xxxxxx..x", "x....xxxx", "x....x...",
    "x....x...", "xxxxxx...",
};

TColor BoxColour(char c, unsigned state) {
    switch (c) {
        case 'a': return clBtnShadow;
        case 'b': return clBtnHighlight;
        case 'c': return cl3DDkShadow;
        case 'd': return cl3DLight;
        case 'w': {
            bool face = (state & (DFCS_PUSHED | DFCS_INACTIVE)) ||
                        ((state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED) && !(state & DFCS_BUTTONRADIO));
            return face ? clBtnFace : clWindow;
        }
        default: return (state & DFCS_TRANSPARENT) ? clNone : clBtnFace;
    }
}

void CheckBox(DC& dc, const RECT& s, unsigned state) {
    int x = s.left + (s.Width() - 13) / 2, y = s.top + (s.Height() - 13) / 2;
    PaintMap(dc, x, y, kCheckBox, 13, [state](char c) { return BoxColour(c, state); });
    if (!(state & DFCS_CHECKED)) return;
    TColor mark = (state & (DFCS_INACTIVE | DFCS_BUTTON3STATE)) ? clBtnShadow : clWindowText;
    for (int i = 0; i < 7; ++i) Fill(dc, x + 3 + i, y + kCheckMarkTop[i], x + 4 + i, y + kCheckMarkTop[i] + 3, mark);
}

void Radio(DC& dc, const RECT& s, unsigned state) {
    int x = s.left + (s.Width() - 12) / 2, y = s.top + (s.Height() - 12) / 2;
    PaintMap(dc, x, y, kRadio, 12, [state](char c) { return BoxColour(c, state); });
    if (!(state & DFCS_CHECKED)) return;
    TColor dot = (state & DFCS_INACTIVE) ? clBtnShadow : clWindowText;
    PaintMap(dc, x + 4, y + 4, kRadioDot, 4, [dot](char c) { return c == 'x' ? dot : clNone; });
}

// The push face; returns the area inside it.
RECT PushFace(DC& dc, const RECT& s, unsigned state) {
    if (state & (DFCS_PUSHED | DFCS_FLAT)) {
        Fill(dc, s.left, s.top, s.right, s.bottom, clBtnFace);
        Ring(dc, s, BF_RECT, clBtnShadow, clBtnShadow);
        return {s.left + 1, s.top + 1, s.right - 1, s.bottom - 1};
    }
    return Edge(dc, s, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

// A glyph in clBtnText; pushed faces move it by (1, 1); inactive ones draw it embossed.
void Glyph(DC& dc, const RECT& s, unsigned state, const char* const* rows, int count) {
    int gw = int(std::char_traits<char>::length(rows[0]));
    int x = s.left + (s.Width() - gw) / 2, y = s.top + (s.Height() - count) / 2;
    if (state & DFCS_PUSHED) {
        ++x;
        ++y;
    }
    auto ink = [](TColor col) { return [col](char c) { return c == 'x' ? col : clNone; }; };
    if (state & DFCS_INACTIVE) {
        PaintMap(dc, x + 1, y + 1, rows, count, ink(clBtnHighlight));
        PaintMap(dc, x, y, rows, count, ink(clBtnShadow));
    } else {
        PaintMap(dc, x, y, rows, count, ink(clBtnText));
    }
}

void ScrollArrow(DC& dc, const RECT& s, unsigned state) {
    PushFace(dc, s, state);
    unsigned dir = state & 0xFF;
    if (dir == DFCS_SCROLLCOMBOBOX) dir = DFCS_SCROLLDOWN;
    int m = std::min(s.Width(), s.Height());
    int b = std::max(2 * ((m - 3) / 4) + 1, 1);  // base, odd
    int hgt = (b + 1) / 2;
    bool vertical = dir == DFCS_SCROLLUP || dir == DFCS_SCROLLDOWN;
    int bw = vertical ? b : hgt, bh = vertical ? hgt : b;
    int x = s.left + (s.Width() - bw) / 2, y = s.top + (s.Height() - bh) / 2;
    if (state & DFCS_PUSHED) {
        ++x;
        ++y;
    }
    auto draw = [&](int ox, int oy, TColor c) {
        for (int k = 0; k < hgt; ++k) {
            // Step k from the apex covers 2k + 1 pixels centred on the axis.
            int a = hgt - 1 - k;  // distance from the base
            switch (dir) {
                case DFCS_SCROLLUP: Fill(dc, ox + a, oy + k, ox + b - a, oy + k + 1, c); break;
                case DFCS_SCROLLDOWN: Fill(dc, ox + k, oy + k, ox + b - k, oy + k + 1, c); break;
                case DFCS_SCROLLLEFT: Fill(dc, ox + k, oy + a, ox + k + 1, oy + b - a, c); break;
                default: Fill(dc, ox + k, oy + k, ox + k + 1, oy + b - k, c); break;  // right
            }
        }
    };
    if (state & DFCS_INACTIVE) {
        draw(x + 1, y + 1, clBtnHighlight);
        draw(x, y, clBtnShadow);
    } else {
        draw(x, y, clBtnText);
    }
}

}  // namespace

BOOL DrawEdge(HDC h, RECT& r, unsigned edge, unsigned flags) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] { return "DrawEdge(" + RectText(r) + "," + std::to_string(edge) + "," + Hex(flags) + ")"; });
    RECT inside = Edge(*dc, ToSurface(*dc, r), edge, flags);
    if (flags & BF_ADJUST) r = ToLogical(*dc, inside);
    return TRUE;
}

BOOL DrawFrameControl(HDC h, RECT& r, unsigned type, unsigned state) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] {
        return "DrawFrameControl(" + RectText(r) + "," + std::to_string(type) + "," + Hex(state) + ")";
    });
    RECT s = ToSurface(*dc, r);
    switch (type) {
        case DFC_BUTTON:
            if (state & DFCS_BUTTONPUSH) {
                RECT inside = PushFace(*dc, s, state);
                if (state & DFCS_ADJUSTRECT) r = ToLogical(*dc, inside);
            } else if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
                Radio(*dc, s, state);
            } else {
                CheckBox(*dc, s, state);
            }
            return TRUE;
        case DFC_SCROLL:
            ScrollArrow(*dc, s, state);
            return TRUE;
        case DFC_CAPTION: {
            RECT inside = PushFace(*dc, s, state);
            (void)inside;
            switch (state & 0xFF) {
                case DFCS_CAPTIONCLOSE: Glyph(*dc, s, state, kClose, 7); break;
                case DFCS_CAPTIONMIN: Glyph(*dc, s, state, kMinimise, 9); break;
                case DFCS_CAPTIONMAX: Glyph(*dc, s, state, kMaximise, 9); break;
                default: Glyph(*dc, s, state, kRestore, 9); break;
            }
            return TRUE;
        }
        default: return FALSE;
    }
}

}  // namespace gdi
