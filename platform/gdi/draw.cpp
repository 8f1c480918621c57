// Painting of spans, lines, rectangles and polygons on the rules of platform/docs/gui-layer.md §2.3.
// The rules (end pixel excluded, integer-point polygon sampling, the null-pen rectangle) are the
// layer's declared model of the platform's rasteriser; they cannot be checked against it here.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gdi/dc_internal.h"

namespace gdi {

namespace detail {

// Drawing calls look up the device context behind a handle, turn its pen or a brush into a Paint,
// and map logical coordinates to surface coordinates before touching pixels. Lines, rectangles,
// polygons and regions are all reduced to horizontal spans. These go through PaintSpan, which cuts
// them to the effective clip, and then to RawSpan, which mixes them into the surface row; SetPixel
// instead tests the clip itself and writes directly. Drawing calls also build a Record with a
// lambda that spells out the call, before any painting starts.
std::string Hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", unsigned(c));
    return buf;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Dereferences the recording without a check, so it may be called only while the context has one.
void Record::Note(std::string call) { dc_.recording->calls.push_back(std::move(call)); }

// Lowering the depth in the destructor covers the early returns of the drawing functions, which
// need no clean-up of their own.
Record::~Record() { --dc_.recordDepth; }

namespace {

// A colour on a monochrome surface: white when its mean intensity is at least half.
std::uint8_t MonoBit(COLORREF c) { return (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 3 * 128 ? 1 : 0; }

// The % operator keeps the sign of its left operand, so -3 % 8 is -3; adding 8 and reducing again
// gives 5. Pixels left of or above the pattern's phase thus still index 0..7.
int Mod8(int v) { return ((v % 8) + 8) % 8; }

// Fills n words with w. A 64-byte block copied by fixed-size memcpy compiles to vector stores, so long
// runs fill at close to memset's speed without depending on the optimiser vectorising a loop.
void FillWords(std::uint32_t* p, std::size_t n, std::uint32_t w) {
    std::size_t i = 0;
    // Short runs skip building the block. For n = 35 the block loop writes 32 words and the tail
    // loop the last three.
    if (n >= 32) {
        std::uint32_t block[16];
        for (auto& b : block) b = w;
        for (; i + 16 <= n; i += 16) std::memcpy(p + i, block, sizeof block);
    }
    for (; i < n; ++i) p[i] = w;
}

// A pattern repeats every 8 pixels in both directions, counted from the phase: with phaseX = 102,
// x = 103 reads column 1. In a monochrome pattern a set bit takes `one` and a clear bit `zero`,
// which BrushPaint fills from the context's background and text colours.
COLORREF Sample(const Paint& p, int x, int y) {
    if (!p.pattern) return p.colour;
    int px = Mod8(x - p.phaseX), py = Mod8(y - p.phaseY);
    if (p.pattern->Monochrome()) return p.pattern->MonoRow(py)[px] ? p.one : p.zero;
    return Surface::FromWord(p.pattern->Row(py)[px]);
}

// Writes x0 up to but not including x1 with no clipping of its own. The row is indexed directly,
// so the span must already lie inside the surface; PaintSpan sees to the clip.
void RawSpan(Surface& s, int y, int x0, int x1, const Paint& p) {
    if (s.Monochrome()) {
        std::uint8_t* row = s.MonoRow(y);
        for (int x = x0; x < x1; ++x) {
            // The paint is reduced to one bit before mixing, so XOR on a monochrome surface flips
            // only pixels whose paint counts as white.
            std::uint8_t bit = MonoBit(Sample(p, x, y));
            switch (p.rop2) {
                case R2_XORPEN: row[x] ^= bit; break;
                case R2_NOT: row[x] ^= 1; break;
                case R2_BLACK: row[x] = 0; break;
                case R2_WHITE: row[x] = 1; break;
                default: row[x] = bit; break;
            }
        }
        return;
    }
    std::uint32_t* row = s.Row(y);
    // A solid copy needs no sampling and does not read the old pixel, so the whole run can be
    // filled at once.
    if (!p.pattern && p.rop2 == R2_COPYPEN) {
        FillWords(row + x0, std::size_t(x1 - x0), Surface::ToWord(p.colour));
        return;
    }
    for (int x = x0; x < x1; ++x) {
        std::uint32_t w = Surface::ToWord(Sample(p, x, y));
        switch (p.rop2) {
            case R2_XORPEN: row[x] ^= w; break;
            // The mask keeps the top byte zero, which a plain complement would set: 0xFF8000
            // becomes 0x007FFF.
            case R2_NOT: row[x] = ~row[x] & 0xFFFFFF; break;
            case R2_BLACK: row[x] = 0; break;
            case R2_WHITE: row[x] = 0xFFFFFF; break;
            default: row[x] = w; break;  // R2_COPYPEN; other mixes draw as copy
        }
    }
}

}  // namespace

// Without a pen the colour falls back to 0, but PenOf then reports PS_NULL, and callers paint
// nothing with it.
Paint PenPaint(DC& dc) {
    Paint p;
    Object* pen = Obj(dc.st.pen, OBJ_PEN);
    p.colour = pen ? pen->pen.lopnColor : 0;
    p.rop2 = dc.st.rop2;
    return p;
}

// No value means "paint nothing": the handle is not a brush, or the brush is null. The mix is left
// at Paint's default; Polygon and Rectangle overwrite it with the context's rop2, the other fills
// do not. A pattern is held as a plain pointer into the brush object, so the Paint must not
// outlive the brush.
std::optional<Paint> BrushPaint(DC& dc, HBRUSH brush) {
    Paint p;
    // Tested before the object lookup, so 1..31 always mean system colours: handle 6 gives
    // GetSysColor(5).
    if (brush > 0 && brush <= 31) {  // a system colour index + 1, as FillRect accepts
        p.colour = GetSysColor(int(brush) - 1);
        return p;
    }
    Object* b = Obj(brush, OBJ_BRUSH);
    if (!b || b->brushStyle == BS_NULL) return std::nullopt;
    p.colour = b->brushColour;
    if (b->pattern) {
        p.pattern = b->pattern.get();
        p.zero = dc.st.text;
        p.one = dc.st.bk;
        // Patterns are anchored in device coordinates of the DC: the viewport origin does not move them.
        p.phaseX = dc.origin.x + dc.st.brushOrg.x;
        p.phaseY = dc.origin.y + dc.st.brushOrg.y;
    }
    return p;
}

// Takes surface coordinates, with x1 excluded. An empty or inverted span is dropped here, so
// callers may pass one freely.
void PaintSpan(DC& dc, int y, int x0, int x1, const Paint& p) {
    if (x0 >= x1) return;
    Surface* s = SurfaceOf(dc);
    if (!s) return;
    const Region::Band* band = EffectiveClip(dc).BandAt(y);
    if (!band) return;
    // One span may be split by the clip: 5..20 against clip spans 0..8 and 12..30 paints 5..8 and
    // 12..20.
    for (auto& span : band->spans) {
        int a = std::max(x0, span.x0), e = std::min(x1, span.x1);
        if (a < e) RawSpan(*s, y, a, e, p);
    }
}

void PaintPixel(DC& dc, int x, int y, const Paint& p) { PaintSpan(dc, y, x, x + 1, p); }

// The region must already be in surface coordinates; FillRgn and InvertRgn shift a copy before
// calling.
void PaintRegion(DC& dc, const Region& rgn, const Paint& p) {
    for (auto& band : rgn.Bands())
        for (int y = band.top; y < band.bottom; ++y)
            for (auto& s : band.spans) PaintSpan(dc, y, s.x0, s.x1, p);
}

// Runs n steps from the start point, n being the longer of the two distances, so the end pixel is
// left out and a line of zero length paints nothing. A wide line stamps a width x width square at
// each step.
void DrawLine(DC& dc, int x0, int y0, int x1, int y1, const Paint& p, int width, int style) {
    if (style == PS_NULL) return;
    int dx = x1 - x0, dy = y1 - y0;
    int n = std::max(std::abs(dx), std::abs(dy));
    // Centres the square on the line: width 3 gives -1 and covers x-1..x+1. An even width leans
    // right and down, so width 2 gives 0 and covers x..x+1.
    int off = -((width - 1) / 2);
    for (int i = 0; i < n; ++i) {
        // Dots are counted from the start of each call, so the pattern begins anew with a painted
        // pixel on every segment of a polyline.
        if (style == PS_DOT && (i % 2) != 0) continue;
        int x, y;
        // Major axis steps one pixel; the minor coordinate is exact, rounded with halves towards +inf:
        // floor(i * d / n + 1/2) = floor((2 i d + n) / 2n).
        auto minor = [n](int i, int d) {
            // Computed in 64 bits so that the product of step and distance cannot overflow an int.
            long long num = 2LL * i * d + n, den = 2LL * n;
            long long q = num / den;
            // Division truncates towards zero, so a negative quotient with a remainder is lowered
            // by one to get the floor. With n = 4, d = -2 and i = 2, num is -4 and den is 8: the
            // quotient 0 becomes -1.
            if ((num % den) != 0 && ((num < 0) != (den < 0))) --q;
            return int(q);
        };
        if (std::abs(dx) >= std::abs(dy)) {
            x = x0 + (dx > 0 ? i : -i);
            y = y0 + minor(i, dy);
        } else {
            y = y0 + (dy > 0 ? i : -i);
            x = x0 + minor(i, dx);
        }
        if (width <= 1)
            PaintPixel(dc, x, y, p);
        else
            for (int r = 0; r < width; ++r) PaintSpan(dc, y + off + r, x + off, x + off + width, p);
    }
}

// The scan conversion hands out one span at a time, and each is clipped separately by PaintSpan.
void FillPolygon(DC& dc, const std::vector<POINT>& pts, int fillMode, const Paint& p) {
    ScanPolygon(pts.data(), int(pts.size()), fillMode, [&](int y, int a, int b) { PaintSpan(dc, y, a, b, p); });
}

}  // namespace detail

using namespace detail;

namespace {

struct PenInfo {
    int style = PS_SOLID;
    int width = 1;
};

// A missing pen is reported as PS_NULL, so callers test one condition for both cases.
PenInfo PenOf(DC& dc) {
    Object* pen = Obj(dc.st.pen, OBJ_PEN);
    if (!pen) return {PS_NULL, 1};
    return {pen->pen.lopnStyle, pen->pen.lopnWidth};
}

std::string PointsText(const POINT* pts, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += ' ';
        s += std::to_string(pts[i].x) + "," + std::to_string(pts[i].y);
    }
    return s;
}

// Goes through BrushPaint so that the recorded text follows the same choice as the painting:
// "clear" stands exactly where nothing would be filled.
std::string BrushText(DC& dc, HBRUSH brush) {
    auto p = BrushPaint(dc, brush);
    if (!p) return "clear";
    return p->pattern ? "pattern" : Hex(p->colour);
}

// Swaps edges given in the wrong order: (10,2,4,8) becomes (4,2,10,8).
RECT Normalised(const RECT& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Paints nothing for an empty or inverted rectangle: either the loop does not run or PaintSpan
// rejects each row. Rectangle relies on this when it shrinks a small rectangle.
void FillSurfaceRect(DC& dc, const RECT& r, const Paint& p) {
    for (int y = r.top; y < r.bottom; ++y) PaintSpan(dc, y, r.left, r.right, p);
}

// The pixels of the one-pixel border of r (surface coordinates), each once.
template <typename F>
void ForBorder(const RECT& r, F f) {
    if (r.Empty()) return;
    for (int x = r.left; x < r.right; ++x) f(x, r.top);
    // A rectangle one row high has its top row as its bottom row. Visiting it twice would undo an
    // inverting paint.
    if (r.bottom - 1 > r.top)
        for (int x = r.left; x < r.right; ++x) f(x, r.bottom - 1);
    // The corners belong to the two rows, so the columns start one below and stop one above. A 3 x
    // 3 rectangle gives 3 + 3 + 2 = 8 pixels.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        f(r.left, y);
        if (r.right - 1 > r.left) f(r.right - 1, y);
    }
}

RECT ToSurface(DC& dc, const RECT& r) { return {SX(dc, r.left), SY(dc, r.top), SX(dc, r.right), SY(dc, r.bottom)}; }

}  // namespace

// Returns the colour read back from the surface after the write, not the argument. A clipped pixel
// yields CLR_INVALID, the same answer as a bad handle.
COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
    DC* dc = Dc(h);
    if (!dc) return CLR_INVALID;
    Record rec(*dc, [&] {
        return "SetPixel(" + std::to_string(x) + "," + std::to_string(y) + "," + Hex(c & 0xFFFFFF) + ")";
    });
    int sx = SX(*dc, x), sy = SY(*dc, y);
    if (!EffectiveClip(*dc).Contains(sx, sy)) return CLR_INVALID;
    SurfaceOf(*dc)->Set(sx, sy, c & 0xFFFFFF);
    return SurfaceOf(*dc)->Get(sx, sy);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF c) { return SetPixel(h, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
    DC* dc = Dc(h);
    if (!dc) return CLR_INVALID;
    int sx = SX(*dc, x), sy = SY(*dc, y);
    Surface* s = SurfaceOf(*dc);
    // A pixel outside the clip cannot be read either, even where the surface holds it.
    if (!s || !s->Contains(sx, sy) || !EffectiveClip(*dc).Contains(sx, sy)) return CLR_INVALID;
    return s->Get(sx, sy);
}

BOOL MoveToEx(HDC h, int x, int y, POINT* old) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    // The old position is handed out before it is overwritten. Positions are kept in logical
    // coordinates and converted only when a line is drawn.
    if (old) *old = dc->st.pos;
    dc->st.pos = {x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* pos) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    if (pos) *pos = dc->st.pos;
    return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    POINT from = dc->st.pos;
    PenInfo pen = PenOf(*dc);
    Paint p = PenPaint(*dc);
    Record rec(*dc, [&] {
        return "LineTo(" + std::to_string(from.x) + "," + std::to_string(from.y) + "," + std::to_string(x) + "," +
               std::to_string(y) + "," + (pen.style == PS_NULL ? "clear" : Hex(p.colour)) + ")";
    });
    DrawLine(*dc, SX(*dc, from.x), SY(*dc, from.y), SX(*dc, x), SY(*dc, y), p, pen.width, pen.style);
    // The position advances even when the pen is null or the line is clipped away. The end pixel
    // left out here is the first pixel of a following LineTo, so a joint is not painted twice by a
    // thin pen.
    dc->st.pos = {x, y};
    return TRUE;
}

// Neither uses nor moves the current position. The pixel at the last point stays unpainted.
BOOL Polyline(HDC h, const POINT* pts, int count) {
    DC* dc = Dc(h);
    if (!dc || count < 2) return FALSE;
    PenInfo pen = PenOf(*dc);
    Paint p = PenPaint(*dc);
    Record rec(*dc, [&] { return "Polyline(" + PointsText(pts, count) + ")"; });
    for (int i = 0; i + 1 < count; ++i)
        DrawLine(*dc, SX(*dc, pts[i].x), SY(*dc, pts[i].y), SX(*dc, pts[i + 1].x), SY(*dc, pts[i + 1].y), p,
                 pen.width, pen.style);
    return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int count) {
    DC* dc = Dc(h);
    if (!dc || count < 2) return FALSE;
    Record rec(*dc, [&] { return "Polygon(" + PointsText(pts, count) + "," + BrushText(*dc, dc->st.brush) + ")"; });
    std::vector<POINT> sp(pts, pts + count);
    for (auto& q : sp) q = {SX(*dc, q.x), SY(*dc, q.y)};
    if (auto brush = BrushPaint(*dc, dc->st.brush)) {
        // The fill obeys the context's mix mode, which BrushPaint does not set.
        brush->rop2 = dc->st.rop2;
        FillPolygon(*dc, sp, dc->st.fillMode, *brush);
    }
    PenInfo pen = PenOf(*dc);
    if (pen.style != PS_NULL) {
        // The closed outline after the fill: every vertex is set by the segment starting there.
        Paint p = PenPaint(*dc);
        for (int i = 0; i < count; ++i) {
            const POINT& a = sp[i];
            // The modulo joins the last point back to the first.
            const POINT& b = sp[(i + 1) % count];
            // DrawLine paints nothing between equal points, so a repeated vertex is set as a
            // single pixel.
            if (a == b)
                PaintPixel(*dc, a.x, a.y, p);
            else
                DrawLine(*dc, a.x, a.y, b.x, b.y, p, pen.width, pen.style);
        }
    }
    return TRUE;
}

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    RECT r = Normalised({left, top, right, bottom});
    Record rec(*dc, [&] { return "Rectangle(" + RectText(r) + "," + BrushText(*dc, dc->st.brush) + ")"; });
    RECT s = ToSurface(*dc, r);
    PenInfo pen = PenOf(*dc);
    auto brush = BrushPaint(*dc, dc->st.brush);
    if (brush) brush->rop2 = dc->st.rop2;
    if (pen.style == PS_NULL) {
        // The null-pen rule: the brush covers only L..R-2 x T..B-2.
        if (brush) FillSurfaceRect(*dc, {s.left, s.top, s.right - 1, s.bottom - 1}, *brush);
        return TRUE;
    }
    // The fill stops one pixel short of each edge, leaving the border to the pen: 0,0,10,10 fills
    // 1..8, and the border takes 0 and 9.
    if (brush) FillSurfaceRect(*dc, {s.left + 1, s.top + 1, s.right - 1, s.bottom - 1}, *brush);
    if (s.Empty()) return TRUE;
    Paint p = PenPaint(*dc);
    if (pen.width <= 1 && pen.style != PS_DOT) {
        ForBorder(s, [&](int x, int y) { PaintPixel(*dc, x, y, p); });
    } else {
        // Right and bottom are exclusive, so the corners lie one pixel inside them. Each side
        // omits its end pixel, which the next side starts with.
        POINT c[4] = {{s.left, s.top}, {s.right - 1, s.top}, {s.right - 1, s.bottom - 1}, {s.left, s.bottom - 1}};
        for (int i = 0; i < 4; ++i) DrawLine(*dc, c[i].x, c[i].y, c[(i + 1) % 4].x, c[(i + 1) % 4].y, p, pen.width, pen.style);
    }
    return TRUE;
}

// Returns 0 only for a bad handle; a null brush or an empty rectangle still counts as success.
// Unlike Rectangle, it does not swap inverted edges.
int FillRect(HDC h, const RECT& r, HBRUSH brush) {
    DC* dc = Dc(h);
    if (!dc) return 0;
    Record rec(*dc, [&] { return "FillRect(" + RectText(r) + "," + BrushText(*dc, brush) + ")"; });
    auto p = BrushPaint(*dc, brush);
    if (!p) return 1;
    if (r.Empty()) return 1;  // an empty or inverted rectangle draws nothing
    FillSurfaceRect(*dc, ToSurface(*dc, r), *p);
    return 1;
}

int FrameRect(HDC h, const RECT& r, HBRUSH brush) {
    DC* dc = Dc(h);
    if (!dc) return 0;
    Record rec(*dc, [&] { return "FrameRect(" + RectText(r) + "," + BrushText(*dc, brush) + ")"; });
    auto p = BrushPaint(*dc, brush);
    if (!p || r.Empty()) return 1;
    // Painting pixel by pixel still samples by position, so a pattern brush keeps its phase around
    // the frame.
    ForBorder(ToSurface(*dc, r), [&](int x, int y) { PaintPixel(*dc, x, y, *p); });
    return 1;
}

BOOL InvertRect(HDC h, const RECT& r) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] { return "InvertRect(" + RectText(r) + ")"; });
    Paint p;
    // R2_NOT ignores the paint's colour, so none is set. Inverting the same pixels again restores
    // them.
    p.rop2 = R2_NOT;
    if (!r.Empty()) FillSurfaceRect(*dc, ToSurface(*dc, r), p);
    return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT& r) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    Record rec(*dc, [&] { return "DrawFocusRect(" + RectText(r) + ")"; });
    Paint p;
    p.rop2 = R2_NOT;
    RECT s = ToSurface(*dc, r);
    // Phase in device coordinates of the DC, like the pattern brushes.
    ForBorder(s, [&](int x, int y) {
        // Paints every other pixel like a chessboard: offsets (3,5) are painted and (3,4) are not.
        // Drawing the same rectangle a second time removes it.
        if (((x - dc->origin.x) + (y - dc->origin.y)) % 2 == 0) PaintPixel(*dc, x, y, p);
    });
    return TRUE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
    DC* dc = Dc(h);
    const Region* r = RegionOf(rgn);
    if (!dc || !r) return FALSE;
    Record rec(*dc, [&] { return "FillRgn(" + RectText(r->Box()) + "," + BrushText(*dc, brush) + ")"; });
    auto p = BrushPaint(*dc, brush);
    if (!p) return TRUE;
    // The region belongs to the handle, so a copy is shifted to surface coordinates and the
    // caller's region stays as it was.
    Region s = *r;
    s.Offset(SX(*dc, 0), SY(*dc, 0));
    PaintRegion(*dc, s, *p);
    return TRUE;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
    DC* dc = Dc(h);
    const Region* r = RegionOf(rgn);
    if (!dc || !r) return FALSE;
    Record rec(*dc, [&] { return "InvertRgn(" + RectText(r->Box()) + ")"; });
    Paint p;
    p.rop2 = R2_NOT;
    Region s = *r;
    s.Offset(SX(*dc, 0), SY(*dc, 0));
    PaintRegion(*dc, s, p);
    return TRUE;
}

// Replaces any recording already running on the context. Ownership is shared with the caller, who
// can read the calls after StopRecording.
std::shared_ptr<Recording> StartRecording(HDC h) {
    DC* dc = Dc(h);
    if (!dc) return nullptr;
    dc->recording = std::make_shared<Recording>();
    dc->recordDepth = 0;
    return dc->recording;
}

void StopRecording(HDC h) {
    // Drops only the context's reference; the caller's pointer keeps the recorded calls alive.
    if (DC* dc = Dc(h)) dc->recording.reset();
}

}  // namespace gdi
