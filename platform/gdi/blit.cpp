// Blits: PatBlt, BitBlt, StretchBlt with mirroring, masked and brush-replacing copies, on the rules of
// platform/docs/gui-layer.md §2.4 (declared model; the stretch rule is the layer's own choice).
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/gdi/dc_internal.h"

namespace gdi {

using namespace detail;

namespace {

bool UsesSource(std::uint32_t rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
}

bool UsesPattern(std::uint32_t rop) { return rop == PATCOPY || rop == PATINVERT; }

// Throws for an unsupported code. ApplyRop relies on this check, since its default branch treats
// whatever is left as WHITENESS.
void CheckRop(std::uint32_t rop) {
    if (UsesSource(rop) || UsesPattern(rop) || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS) return;
    throw std::logic_error("gdi: raster operation outside the supported set");
}

// Combines source, destination and pattern as 24-bit colours. The inverted results are masked with
// 0xFFFFFF because ~ would also set the high byte, which these colours keep at zero.
std::uint32_t ApplyRop(std::uint32_t rop, std::uint32_t s, std::uint32_t d, std::uint32_t p) {
    switch (rop) {
        case SRCCOPY: return s;
        case SRCPAINT: return s | d;
        case SRCAND: return s & d;
        case SRCINVERT: return s ^ d;
        case NOTSRCCOPY: return ~s & 0xFFFFFF;
        case DSTINVERT: return ~d & 0xFFFFFF;
        case PATCOPY: return p;
        case PATINVERT: return p ^ d;
        case BLACKNESS: return 0;
        default: return 0xFFFFFF;  // WHITENESS
    }
}

// Gives 1 when the mean of the three channels is at least 128: (128,128,128) sums to 384 and gives
// 1, (127,128,128) sums to 383 and gives 0.
std::uint8_t MonoOf(COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 3 * 128 ? 1 : 0; }

struct Blit {
    DC* dst = nullptr;
    int x = 0, y = 0, w = 0, h = 0;  // destination, surface coordinates; negative extents mirror
    DC* src = nullptr;
    int sx = 0, sy = 0, sw = 0, sh = 0;  // source, surface coordinates
    std::uint32_t rop = SRCCOPY;
    DC* mask = nullptr;
    int mx = 0, my = 0;
    bool replace = false;  // BrushCopy
    COLORREF replaceColour = 0;
};

// The source pixels as seen by the destination: a copy when both are the same surface, so an
// overlapping copy behaves as if the source had been copied first.
struct SourceView {
    // May point at the copy member of this same object, so a SourceView must not be copied or
    // moved once it is set.
    const Surface* surface = nullptr;
    Surface copy;
    int offX = 0, offY = 0;  // source coordinate -> view coordinate
};

// Does the work for all the public blits. It fixes the source view and the brush, tabulates the
// source column and row for each destination column and row, then walks the clip bands and
// combines pixels. Destination pixels whose source lies outside its surface keep their value.
BOOL Run(const Blit& b) {
    CheckRop(b.rop);
    DC& dst = *b.dst;
    Surface* ds = SurfaceOf(dst);
    if (!ds || b.w == 0 || b.h == 0) return TRUE;
    // A mask needs a source too, because mask positions are derived from source positions.
    bool needSource = UsesSource(b.rop) || b.mask;
    if (needSource && (!b.src || b.sw <= 0 || b.sh <= 0)) return FALSE;

    SourceView view;
    Surface* ss = needSource ? SurfaceOf(*b.src) : nullptr;
    if (needSource && !ss) return FALSE;
    // Source and destination share a surface, so the part of the source inside it is copied before
    // any pixel is written. The offsets turn surface coordinates into copy coordinates: with sx =
    // 5, offX is -5 and column 5 is read from copy column 0.
    if (ss == ds) {
        int x0 = std::max(b.sx, 0), y0 = std::max(b.sy, 0);
        int x1 = std::min(b.sx + b.sw, ss->Width()), y1 = std::min(b.sy + b.sh, ss->Height());
        view.copy = Surface(std::max(x1 - x0, 0), std::max(y1 - y0, 0), ss->Monochrome());
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) view.copy.Set(xx - x0, yy - y0, ss->Get(xx, yy));
        view.surface = &view.copy;
        view.offX = -x0;
        view.offY = -y0;
    } else {
        view.surface = ss;
    }
    Surface* ms = b.mask ? SurfaceOf(*b.mask) : nullptr;

    std::optional<Paint> pattern;
    if (UsesPattern(b.rop) || b.replace) {
        pattern = BrushPaint(dst, dst.st.brush);
        // A replacing copy goes on without a brush, and skips the matching pixels later.
        if (!pattern && UsesPattern(b.rop)) return TRUE;  // a null brush paints nothing
    }

    int aw = std::abs(b.w), ah = std::abs(b.h);
    // A mirrored extent includes its start point: x = 10 with w = -4 covers columns 7 to 10, so
    // left is 7.
    int left = b.w > 0 ? b.x : b.x - aw + 1;
    int top = b.h > 0 ? b.y : b.y - ah + 1;
    // Source column and row of each destination index: sx + floor(i * sw / |w|).
    std::vector<int> col(aw), row(ah);
    // Index i counts from b.x in the drawing direction, so mirroring only reverses where entries
    // are stored. With x = 10, w = -4, sx = 0 and sw = 2 the source columns 0,0,1,1 go to
    // 10,9,8,7, and col holds 1,1,0,0. The product is taken in long long so that large extents do
    // not overflow int.
    for (int i = 0; i < aw; ++i) {
        int dx = b.w > 0 ? b.x + i : b.x - i;
        col[dx - left] = needSource ? b.sx + int((long long)i * b.sw / aw) : 0;
    }
    for (int i = 0; i < ah; ++i) {
        int dy = b.h > 0 ? b.y + i : b.y - i;
        row[dy - top] = needSource ? b.sy + int((long long)i * b.sh / ah) : 0;
    }

    const Region& clip = EffectiveClip(dst);
    // The test for SRCCOPY comes first and implies a source, so view.surface is not null when its
    // Monochrome is asked.
    bool straightCopy = b.rop == SRCCOPY && !b.mask && !b.replace && b.w == b.sw && b.h == b.sh && !ds->Monochrome() &&
                        !view.surface->Monochrome();
    // Without a source this reference is bound to the destination just to be valid; the loops
    // below do not read it then.
    const Surface& vs = needSource ? *view.surface : *ds;
    for (int dy = std::max(top, 0); dy < std::min(top + ah, ds->Height()); ++dy) {
        const Region::Band* band = clip.BandAt(dy);
        if (!band) continue;
        int srow = row[dy - top];
        int vrow = srow + view.offY;
        if (needSource && (vrow < 0 || vrow >= vs.Height())) continue;  // outside the source: unchanged
        for (auto& span : band->spans) {
            // Intersects the clip span, the blit and the surface as a half-open run a <= dx < e.
            int a = std::max({span.x0, left, 0}), e = std::min({span.x1, left + aw, ds->Width()});
            if (a >= e) continue;
            if (straightCopy) {
                // Identity mapping: clip the run to the source and copy whole words.
                int va = col[a - left] + view.offX;
                // Columns left of the source are skipped by moving the start right: va = -3 turns
                // a = 10 into 13. The end is worked out after this, because it depends on the new
                // a.
                if (va < 0) { a -= va; va = 0; }
                int ve = va + (e - a);
                if (ve > vs.Width()) e -= ve - vs.Width();
                if (a < e) std::memmove(ds->Row(dy) + a, vs.Row(vrow) + va, std::size_t(e - a) * 4);
                continue;
            }
            for (int dx = a; dx < e; ++dx) {
                std::uint32_t s = 0, p = 0;
                int scol = col[dx - left];
                if (needSource) {
                    int vcol = scol + view.offX;
                    if (vcol < 0 || vcol >= vs.Width()) continue;
                    // The mask is addressed by the offset within the source, not within the
                    // destination, so it stretches and mirrors together with the source. A pixel
                    // is painted only where the mask has a zero; set mask pixels and positions
                    // outside the mask leave the destination unchanged.
                    if (ms) {
                        int mxx = b.mx + (scol - b.sx), myy = b.my + (srow - b.sy);
                        if (!ms->Contains(mxx, myy)) continue;
                        bool maskSet = ms->Monochrome() ? ms->MonoRow(myy)[mxx] != 0 : (ms->Get(mxx, myy) != 0);
                        if (maskSet) continue;
                    }
                    if (vs.Monochrome()) {
                        bool bit = vs.MonoRow(vrow)[vcol] != 0;
                        // A monochrome source on a colour surface takes the destination DC's
                        // colours: 1 becomes its background colour, 0 its text colour. Between
                        // monochrome surfaces the bit passes as white or black.
                        s = ds->Monochrome() ? (bit ? 0xFFFFFF : 0) : (bit ? dst.st.bk : dst.st.text);
                    } else {
                        COLORREF c = vs.Get(vcol, vrow);
                        // The comparison ignores the high byte of the requested colour. It is
                        // reached only for colour sources; a monochrome source is copied without
                        // replacement.
                        if (b.replace && c == (b.replaceColour & 0xFFFFFF)) {
                            if (!pattern) continue;  // a null brush leaves those pixels alone
                            Paint pp = *pattern;
                            c = pp.pattern ? COLORREF(0) : pp.colour;
                            if (pp.pattern) {
                                // % keeps the sign of a negative operand in C++, so 8 is added and
                                // the remainder taken again: a distance of -3 from the phase gives
                                // pattern column 5.
                                int px = ((dx - pp.phaseX) % 8 + 8) % 8, py = ((dy - pp.phaseY) % 8 + 8) % 8;
                                c = pp.pattern->Monochrome() ? (pp.pattern->MonoRow(py)[px] ? pp.one : pp.zero)
                                                             : pp.pattern->Get(px, py);
                            }
                        }
                        // Going from colour to monochrome, pixels equal to the source DC's
                        // background colour become white and the others black.
                        s = ds->Monochrome() ? (c == b.src->st.bk ? 0xFFFFFF : 0) : c;
                    }
                }
                // The brush may also have been fetched for a replacing copy, so its presence alone
                // does not mean that the operation uses a pattern.
                if (pattern && UsesPattern(b.rop)) {
                    const Paint& pp = *pattern;
                    COLORREF c = pp.colour;
                    if (pp.pattern) {
                        int px = ((dx - pp.phaseX) % 8 + 8) % 8, py = ((dy - pp.phaseY) % 8 + 8) % 8;
                        if (pp.pattern->Monochrome()) {
                            bool bit = pp.pattern->MonoRow(py)[px] != 0;
                            c = ds->Monochrome() ? (bit ? 0xFFFFFF : 0) : (bit ? pp.one : pp.zero);
                        } else {
                            c = pp.pattern->Get(px, py);
                        }
                    }
                    // On a monochrome surface a brush colour is reduced to black or white by
                    // brightness. A monochrome pattern is left out because its bits were already
                    // turned into black or white above.
                    p = ds->Monochrome() && !(pp.pattern && pp.pattern->Monochrome()) ? (MonoOf(c) ? 0xFFFFFF : 0) : c;
                }
                std::uint32_t d = ds->Get(dx, dy);
                ds->Set(dx, dy, ApplyRop(b.rop, s, d, p));
            }
        }
    }
    return TRUE;
}

std::string Args(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(x);
    }
    return s;
}

// A blit onto `d` at its logical point (x, y), of w by h pixels.
Blit BlitOnto(DC& d, int x, int y, int w, int h, std::uint32_t rop = SRCCOPY) {
    Blit b;
    b.dst = &d;
    // Only the position goes through the DC's origins; the extents are pixel counts and are not
    // scaled.
    b.x = SX(d, x);
    b.y = SY(d, y);
    b.w = w;
    b.h = h;
    b.rop = rop;
    return b;
}

// The blit's source: sw by sh pixels of `s` from its logical point (sx, sy).
void TakeSource(Blit& b, DC& s, int sx, int sy, int sw, int sh) {
    b.src = &s;
    b.sx = SX(s, sx);
    b.sy = SY(s, sy);
    b.sw = sw;
    b.sh = sh;
}

}  // namespace

BOOL PatBlt(HDC h, int x, int y, int w, int hgt, std::uint32_t rop) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    CheckRop(rop);
    if (UsesSource(rop)) throw std::logic_error("gdi: PatBlt takes no source operation");
    // The text is made inside the constructor, so it shows the caller's extents, before the
    // normalisation below changes them.
    Record rec(*dc, [&] { return "PatBlt(" + Args({x, y, w, hgt}) + "," + Hex(rop) + ")"; });
    // Negative extents reach left or up from (x, y), as the rectangle x + w .. x.
    if (w < 0) { x += w; w = -w; }
    if (hgt < 0) { y += hgt; hgt = -hgt; }
    // After normalising, x = 10 with w = -4 covers columns 6 to 9. Handed to Run as it stood, it
    // would cover 7 to 10.
    return Run(BlitOnto(*dc, x, y, w, hgt, rop));
}

// Zero or negative extents draw nothing and still succeed; there is no mirroring here. The source
// handle is looked up only for operations that read a source, so pattern and constant operations
// ignore it.
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, std::uint32_t rop) {
    DC* d = Dc(dst);
    if (!d) return FALSE;
    CheckRop(rop);
    Record rec(*d, [&] { return "BitBlt(" + Args({x, y, w, h, sx, sy}) + "," + Hex(rop) + ")"; });
    if (w <= 0 || h <= 0) return TRUE;
    Blit b = BlitOnto(*d, x, y, w, h, rop);
    if (UsesSource(rop)) {
        DC* s = Dc(src);
        if (!s) return FALSE;
        TakeSource(b, *s, sx, sy, w, h);
    }
    return Run(b);
}

// Negative destination extents mirror the image, and a zero one draws nothing. The source extents
// are checked only when the operation reads a source.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, std::uint32_t rop) {
    DC* d = Dc(dst);
    if (!d) return FALSE;
    CheckRop(rop);
    Record rec(*d, [&] { return "StretchBlt(" + Args({x, y, w, h, sx, sy, sw, sh}) + "," + Hex(rop) + ")"; });
    Blit b = BlitOnto(*d, x, y, w, h, rop);
    if (UsesSource(rop)) {
        DC* s = Dc(src);
        if (!s || sw <= 0 || sh <= 0) return FALSE;  // source extents are positive
        TakeSource(b, *s, sx, sy, sw, sh);
    }
    return Run(b);
}

// Copies source pixels where the mask is zero. All three DCs must resolve, and a call refused here
// is not recorded.
BOOL TransparentStretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, HDC mask,
                           int mx, int my) {
    DC* d = Dc(dst);
    DC* s = Dc(src);
    DC* m = Dc(mask);
    if (!d || !s || !m || sw <= 0 || sh <= 0) return FALSE;
    Record rec(*d, [&] { return "TransparentStretchBlt(" + Args({x, y, w, h, sx, sy, sw, sh, mx, my}) + ")"; });
    Blit b = BlitOnto(*d, x, y, w, h);
    TakeSource(b, *s, sx, sy, sw, sh);
    b.mask = m;
    b.mx = SX(*m, mx);
    b.my = SY(*m, my);
    return Run(b);
}

// Copies the source, painting pixels of the given colour with the destination DC's current brush
// instead. An empty source rectangle fails, while a destination of zero width or height succeeds
// without drawing.
BOOL BrushCopy(HDC dst, const RECT& dest, HDC src, const RECT& source, COLORREF colour) {
    DC* d = Dc(dst);
    DC* s = Dc(src);
    if (!d || !s || source.Empty()) return FALSE;
    Record rec(*d, [&] {
        return "BrushCopy(" + RectText(dest) + "," + RectText(source) + "," + Hex(colour & 0xFFFFFF) + ")";
    });
    Blit b = BlitOnto(*d, dest.left, dest.top, dest.Width(), dest.Height());
    TakeSource(b, *s, source.left, source.top, source.Width(), source.Height());
    b.replace = true;
    b.replaceColour = colour;
    return Run(b);
}

}  // namespace gdi
