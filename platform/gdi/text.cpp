// Text metrics and output: GetTextMetrics, GetTextExtentPoint32, TextOut and ExtTextOut with alignment,
// escapement, background mode, underline and strike-out (platform/docs/gui-layer.md §2.6).
#include <cmath>

#include "platform/base/text.h"
#include "platform/gdi/text_run.h"

namespace gdi {

namespace detail {

// Pairs each character with its advance. When dx is given it replaces the font's advances and must
// hold one entry per decoded character, not per byte.
std::vector<RunGlyph> MakeRun(const FontInstance& font, const std::u32string& text, const int* dx) {
    std::vector<RunGlyph> run;
    run.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) run.push_back({text[i], dx ? dx[i] : font.Advance(text[i]), false, false});
    return run;
}

// Sums the advances, so the width includes the gap after the last glyph; an empty run gives 0.
int RunWidth(const std::vector<RunGlyph>& run) {
    int w = 0;
    for (auto& g : run) w += g.advance;
    return w;
}

namespace {

// Rotates about the reference point (ox, oy). Surface y grows downwards, so the minus sign on u
// makes positive angles turn counter-clockwise: at 90 degrees about (2, 8), u = 3 and v = 4 land
// on (6, 5).
struct Frame {
    // Run coordinates (u along the text, v down across it) to surface coordinates.
    double ox, oy, cs, sn;
    bool rotated;
    double X(double u, double v) const { return ox + u * cs + v * sn; }
    double Y(double u, double v) const { return oy - u * sn + v * cs; }
};

// Halves go towards +infinity for negative values too: -1.5 becomes -1, where std::round would
// give -2.
int Round(double v) { return int(std::floor(v + 0.5)); }

// Fills the run-space rectangle [u0, u1) x [v0, v1): exactly when unrotated, by the polygon rule of
// its rotated corners otherwise.
void FillRunRect(DC& dc, const Frame& f, int u0, int u1, int v0, int v1, const Paint& p) {
    if (u0 >= u1 || v0 >= v1) return;
    if (!f.rotated) {
        // With no rotation x depends only on u and y only on v, so the other coordinate can be 0.
        // The size comes from the integer differences and is never rounded.
        int x0 = Round(f.X(u0, 0)), y0 = Round(f.Y(0, v0));
        for (int y = y0; y < y0 + (v1 - v0); ++y) PaintSpan(dc, y, x0, x0 + (u1 - u0), p);
        return;
    }
    // The corners go round the rectangle in order; any other order would make the outline cross
    // itself.
    std::vector<POINT> pts = {{Round(f.X(u0, v0)), Round(f.Y(u0, v0))}, {Round(f.X(u1, v0)), Round(f.Y(u1, v0))},
                              {Round(f.X(u1, v1)), Round(f.Y(u1, v1))}, {Round(f.X(u0, v1)), Round(f.Y(u0, v1))}};
    FillPolygon(dc, pts, ALTERNATE, p);
}

// Turns each mask row into spans of nonzero bytes, one PaintSpan per span. (gx, gy) is the pen
// position on the baseline, and the mask's left and top shift it to the first pixel.
void PaintMask(DC& dc, int gx, int gy, const GlyphMask& m, const Paint& p) {
    for (int y = 0; y < m.height; ++y) {
        const std::uint8_t* row = m.bits.data() + std::size_t(y) * m.width;
        int x = 0;
        while (x < m.width) {
            while (x < m.width && !row[x]) ++x;
            int start = x;
            while (x < m.width && row[x]) ++x;
            if (x > start) PaintSpan(dc, gy + m.top + y, gx + m.left + start, gx + m.left + x, p);
        }
    }
}

}  // namespace

// Paints the background, then glyphs with their own underlines, then the lines across the whole
// run. The background must come first or it would cover the ink.
void DrawRun(DC& dc, int x, int y, const std::vector<RunGlyph>& run, unsigned align) {
    const FontInstance& font = DCFont(dc);
    const LOGFONT& lf = DCLogFont(dc);
    const TEXTMETRIC& tm = font.Metrics();
    int cx = RunWidth(run);
    int u0 = 0;
    // TA_CENTER contains the TA_RIGHT bit, so the mask keeps both and the switch compares whole
    // values. TA_BASELINE contains TA_BOTTOM in the same way below.
    switch (align & (TA_CENTER)) {
        case TA_RIGHT: u0 = -cx; break;
        case TA_CENTER: u0 = -(cx / 2); break;
        default: u0 = 0; break;
    }
    int base = 0;  // baseline offset from y, down positive
    switch (align & TA_BASELINE) {
        case TA_BASELINE: base = 0; break;
        case TA_BOTTOM: base = -tm.tmDescent; break;
        default: base = tm.tmAscent; break;  // TA_TOP
    }
    // Tenths of a degree to radians: 900 gives pi / 2.
    double a = lf.lfEscapement * M_PI / 1800.0;
    Frame f{double(SX(dc, x)), double(SY(dc, y)), std::cos(a), std::sin(a), lf.lfEscapement % 3600 != 0};
    // For full turns such as 3600, std::sin returns a tiny nonzero value; exact factors keep the
    // unrotated path on whole pixels.
    if (!f.rotated) {
        f.cs = 1;
        f.sn = 0;
    }
    if (dc.st.bkMode == OPAQUE) {
        Paint bk;
        bk.colour = dc.st.bk;
        FillRunRect(dc, f, u0, u0 + cx, base - tm.tmAscent, base + tm.tmDescent, bk);
    }
    Paint ink;
    ink.colour = dc.st.text;
    int u = u0;
    for (const RunGlyph& g : run) {
        // A blank glyph draws no mask but still gets its underline and moves the pen.
        if (!g.blank) {
            // The pen advances by whole pixels; rotated glyph positions are rounded per glyph.
            int gx = Round(f.X(u, base)), gy = Round(f.Y(u, base));
            PaintMask(dc, gx, gy, font.Glyph(g.c, lf.lfEscapement), ink);
        }
        if (g.underline) {
            // The thickness is at least 1, since a line of 0 would be an empty rectangle and
            // vanish.
            int t = std::max(font.LineThickness(), 1), v = base + font.UnderlineOffset();
            FillRunRect(dc, f, u, u + g.advance, v, v + t, ink);
        }
        u += g.advance;
    }
    int t = std::max(font.LineThickness(), 1);
    if (lf.lfUnderline) {
        int v = base + font.UnderlineOffset();
        FillRunRect(dc, f, u0, u0 + cx, v, v + t, ink);
    }
    if (lf.lfStrikeOut) {
        int v = base + font.StrikeOutOffset();
        FillRunRect(dc, f, u0, u0 + cx, v, v + t, ink);
    }
}

}  // namespace detail

using namespace detail;

namespace {

// Puts a backslash before quotes and backslashes so that the text's end stays clear in a recorded
// call; other bytes pass unchanged.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

BOOL GetTextMetrics(HDC h, TEXTMETRIC& tm) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    tm = DCFont(*dc).Metrics();
    return TRUE;
}

// Adds the same font advances that MakeRun uses without dx, so the result matches the width
// TextOut aligns by.
BOOL GetTextExtentPoint32(HDC h, const std::string& text, SIZE& size) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    const FontInstance& font = DCFont(*dc);
    int cx = 0;
    for (char32_t c : plat::Utf8ToUtf32(text)) cx += font.Advance(c);
    size = {cx, font.Metrics().tmHeight};  // cy is the cell height for every string, never ink bounds
    return TRUE;
}

BOOL TextOut(HDC h, int x, int y, const std::string& text) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] {
        return "TextOut(" + std::to_string(x) + "," + std::to_string(y) + "," + Quoted(text) + "," + Hex(dc->st.text) +
               "," + std::to_string(dc->st.align) + "," + std::to_string(DCLogFont(*dc).lfEscapement) + ")";
    });
    DrawRun(*dc, x, y, MakeRun(DCFont(*dc), plat::Utf8ToUtf32(text)), dc->st.align);
    return TRUE;
}

BOOL ExtTextOut(HDC h, int x, int y, unsigned options, const RECT* rect, const std::string& text, const int* dx) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] {
        return "ExtTextOut(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(options) + "," +
               (rect ? RectText(*rect) : std::string("-")) + "," + Quoted(text) + "," + Hex(dc->st.text) + "," +
               std::to_string(dc->st.align) + "," + std::to_string(DCLogFont(*dc).lfEscapement) + ")";
    });
    // Without a rectangle, both the clipping and the opaque option are ignored.
    bool clipped = rect && (options & ETO_CLIPPED);
    if (clipped) {
        // The clip is narrowed on a saved state, and RestoreDC(h, -1) undoes it after drawing. A
        // return added between the two would leave the caller with the narrower clip.
        SaveDC(h);
        IntersectClipRect(h, rect->left, rect->top, rect->right, rect->bottom);
    }
    // This fill does not depend on the background mode. It comes before DrawRun so the text lies
    // on top, and after the clip so that the clip applies to both.
    if (rect && (options & ETO_OPAQUE) && !rect->Empty()) {
        Paint bk;
        bk.colour = dc->st.bk;
        for (int yy = SY(*dc, rect->top); yy < SY(*dc, rect->bottom); ++yy)
            PaintSpan(*dc, yy, SX(*dc, rect->left), SX(*dc, rect->right), bk);
    }
    DrawRun(*dc, x, y, MakeRun(DCFont(*dc), plat::Utf8ToUtf32(text), dx), dc->st.align);
    if (clipped) RestoreDC(h, -1);
    return TRUE;
}

}  // namespace gdi
