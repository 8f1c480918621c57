// GDI object and DC handle tables, object creation and deletion, DC state with save and restore,
// clipping. Handles are ids from one counter, never reused in a run, so a stale handle stays invalid.
#include <algorithm>
#include <unordered_map>

#include "platform/gdi/dc_internal.h"

namespace gdi {

namespace detail {

namespace {

// Both tables take their ids from the same counter, so a value names an object or a DC but not
// both. unordered_map keeps its elements in place when others are added, so an Object* or DC* from
// a lookup stays good until that entry is erased.
struct Tables {
    std::uint32_t next = 0x100;  // below: system colour indices + 1 where a brush is expected
    std::unordered_map<HGDIOBJ, Object> objects;
    std::unordered_map<HDC, DC> dcs;
    // Slots that MakeStock() does not fill stay 0, and GetStockObject() passes that 0 on as "no
    // such object".
    std::vector<HGDIOBJ> stock = std::vector<HGDIOBJ>(20, 0);
    std::vector<HBRUSH> sysBrushes = std::vector<HBRUSH>(31, 0);
    // Doubles as the "stock objects exist" flag tested by MakeStock().
    HBITMAP defaultBitmap = 0;
};

// A function-local static is built on first use, so handles can be created even from static
// initialisers in other source files.
Tables& T() {
    static Tables t;
    return t;
}

HGDIOBJ Add(Object o) {
    HGDIOBJ h = T().next++;
    T().objects.emplace(h, std::move(o));
    return h;
}

// The stock flag makes DeleteObject() report success without erasing the entry, so shared handles
// outlive a caller's routine clean-up.
HGDIOBJ AddStock(Object o) {
    o.stock = true;
    return Add(std::move(o));
}

LOGFONT DefaultLogFont() {
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.lfFaceName = "MS Sans Serif";
    return lf;
}

// Runs its body once, on the first lookup or DC creation. Nothing in here may go through Obj():
// that calls MakeStock() again, and the guard is not set until the last statement, so it would
// recurse without end.
void MakeStock() {
    Tables& t = T();
    if (t.defaultBitmap) return;
    auto brush = [](int style, COLORREF c) {
        Object o;
        o.type = OBJ_BRUSH;
        o.brushStyle = style;
        o.brushColour = c;
        return AddStock(std::move(o));
    };
    auto pen = [](int style, COLORREF c) {
        Object o;
        o.type = OBJ_PEN;
        o.pen = {style, 1, c};
        return AddStock(std::move(o));
    };
    t.stock[WHITE_BRUSH] = brush(BS_SOLID, 0xFFFFFF);
    t.stock[LTGRAY_BRUSH] = brush(BS_SOLID, 0xC0C0C0);
    t.stock[GRAY_BRUSH] = brush(BS_SOLID, 0x808080);
    t.stock[DKGRAY_BRUSH] = brush(BS_SOLID, 0x404040);
    t.stock[BLACK_BRUSH] = brush(BS_SOLID, 0x000000);
    t.stock[NULL_BRUSH] = brush(BS_NULL, 0);
    t.stock[WHITE_PEN] = pen(PS_SOLID, 0xFFFFFF);
    t.stock[BLACK_PEN] = pen(PS_SOLID, 0x000000);
    t.stock[NULL_PEN] = pen(PS_NULL, 0);
    Object font;
    font.type = OBJ_FONT;
    font.font = DefaultLogFont();
    Object font2;
    font2.type = OBJ_FONT;
    font2.font = DefaultLogFont();
    // The two stock fonts have the same description but are separate objects, so their handles
    // differ and each caches its own opened instance.
    t.stock[SYSTEM_FONT] = AddStock(std::move(font2));
    t.stock[DEFAULT_GUI_FONT] = AddStock(std::move(font));
    Object bmp;
    bmp.type = OBJ_BITMAP;
    bmp.bitmap = std::make_unique<Surface>(1, 1, true);
    t.defaultBitmap = AddStock(std::move(bmp));
}

// Saved states count as well as the current one, because RestoreDC() would otherwise bring back a
// handle that no longer exists. Clip regions need no check: a DC keeps a copy of the region, not
// its handle. The cost grows with the number of DCs and their saved states.
bool HeldByAnyDC(HGDIOBJ h) {
    auto holds = [h](const State& s) { return s.pen == h || s.brush == h || s.font == h || s.bitmap == h; };
    for (auto& [id, dc] : T().dcs) {
        if (holds(dc.st)) return true;
        for (auto& s : dc.saved)
            if (holds(s)) return true;
    }
    return false;
}

// Gives every new DC a valid pen, brush and font, which DCFont() and DCLogFont() depend on. A
// bitmap put into the state by the caller is kept.
HDC AddDC(DC dc) {
    MakeStock();
    dc.st.pen = T().stock[BLACK_PEN];
    dc.st.brush = T().stock[WHITE_BRUSH];
    dc.st.font = T().stock[SYSTEM_FONT];
    HDC h = T().next++;
    T().dcs.emplace(h, std::move(dc));
    return h;
}

}  // namespace

// Null for an unknown or deleted handle. The stock objects are made first, so a lookup can be the
// very first call into this layer.
Object* Obj(HGDIOBJ h) {
    MakeStock();
    auto it = T().objects.find(h);
    return it == T().objects.end() ? nullptr : &it->second;
}

// Also null when the handle is of another type, so a brush handle passed where a pen is expected
// is treated like an unknown one.
Object* Obj(HGDIOBJ h, int type) {
    Object* o = Obj(h);
    return o && o->type == type ? o : nullptr;
}

DC* Dc(HDC h) {
    auto it = T().dcs.find(h);
    return it == T().dcs.end() ? nullptr : &it->second;
}

// A memory DC stores only the bitmap's handle and looks up the pixels on each call; a surface DC
// returns the pointer it was created with.
Surface* SurfaceOf(DC& dc) {
    if (!dc.memory) return dc.external;
    Object* b = Obj(dc.st.bitmap, OBJ_BITMAP);
    return b ? b->bitmap.get() : nullptr;
}

// Must follow every change to an input of EffectiveClip(): the application clip, the system clip
// or the selected bitmap. Otherwise drawing goes on with the old cached region.
void InvalidateClip(DC& dc) { dc.effectiveValid = false; }

// Intersects the surface bounds, the system clip (surface DCs only) and the application clip, all
// in surface coordinates. With a 100 x 80 surface, system clip (10,10)-(60,60) and application
// clip (50,0)-(100,100), the result is (50,10)-(60,60). The reference points at the cache, so its
// contents change when the clip is next recomputed.
const Region& EffectiveClip(DC& dc) {
    if (dc.effectiveValid) return dc.effective;
    Surface* s = SurfaceOf(dc);
    // Without a surface the bounds are 0 x 0, so the clip is empty.
    Region r(RECT{0, 0, s ? s->Width() : 0, s ? s->Height() : 0});
    if (!dc.memory) r = Region::Combine(r, dc.systemClip, RGN_AND);
    if (dc.st.appClip) r = Region::Combine(r, *dc.st.appClip, RGN_AND);
    dc.effective = std::move(r);
    dc.effectiveValid = true;
    return dc.effective;
}

// The pointer is used unchecked: AddDC() selects a stock font, SelectObject() stores a handle here
// only if it is a font, and DeleteObject() refuses one that is held.
const LOGFONT& DCLogFont(DC& dc) {
    Object* f = Obj(dc.st.font, OBJ_FONT);
    return f->font;
}

// Opens the font on first use and caches it in the font object, so all DCs with the same handle
// share one instance. The cache may be the only owner; do not keep the reference across
// ForgetOpenedFonts().
const FontInstance& DCFont(DC& dc) {
    Object* f = Obj(dc.st.font, OBJ_FONT);
    if (!f->fontInstance) f->fontInstance = CurrentFontEngine().Open(f->font);
    return *f->fontInstance;
}

// Called when the font engine changes: every opened font is reopened on next use.
void ForgetOpenedFonts() {
    // Drops only the cached reference; an instance handed out by FontOf() lives on with its
    // holder.
    for (auto& [h, o] : T().objects) o.fontInstance.reset();
}

}  // namespace detail

using namespace detail;

// ---- objects ------------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour) { return CreatePenIndirect({style, width, colour}); }

HPEN CreatePenIndirect(const LOGPEN& lp) {
    Object o;
    o.type = OBJ_PEN;
    o.pen = lp;
    o.pen.lopnColor &= 0xFFFFFF;
    // A width of 0 or less is stored as 1, and GetObject() then reports 1.
    if (o.pen.lopnWidth < 1) o.pen.lopnWidth = 1;
    return Add(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF colour) { return CreateBrushIndirect({BS_SOLID, colour, 0}); }

HBRUSH CreatePatternBrush(HBITMAP bitmap) { return CreateBrushIndirect({BS_PATTERN, 0, bitmap}); }

// A pattern brush takes its own 8 x 8 copy of the pixels, so the bitmap can be deleted or redrawn
// afterwards without changing the brush.
HBRUSH CreateBrushIndirect(const LOGBRUSH& lb) {
    Object o;
    o.type = OBJ_BRUSH;
    o.brushStyle = lb.lbStyle;
    o.brushColour = lb.lbColor & 0xFFFFFF;
    if (lb.lbStyle == BS_PATTERN) {
        Object* b = Obj(lb.lbHatch, OBJ_BITMAP);
        // Fails before Add(), so no handle is used up.
        if (!b) return 0;
        const Surface& src = *b->bitmap;
        auto pattern = std::make_shared<Surface>(8, 8, src.Monochrome());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // A bitmap smaller than 8 x 8 repeats.
                int sx = src.Width() ? x % src.Width() : 0, sy = src.Height() ? y % src.Height() : 0;
                // With a bitmap 3 pixels wide, columns 0 to 7 take source columns 0,1,2,0,1,2,0,1.
                // A bitmap with no width or height leaves the new surface's pixels as they are.
                if (src.Width() && src.Height()) pattern->Set(x, y, src.Get(sx, sy));
            }
        o.pattern = std::move(pattern);
    } else if (lb.lbStyle != BS_SOLID && lb.lbStyle != BS_NULL) {
        o.brushStyle = BS_SOLID;  // no hatch styles: the brush paints solid
    }
    return Add(std::move(o));
}

HBITMAP CreateBitmap(int width, int height, int /*planes*/, int bitsPerPixel) {
    Object o;
    o.type = OBJ_BITMAP;
    o.bitmap = std::make_unique<Surface>(width, height, bitsPerPixel == 1);
    return Add(std::move(o));
}

// An unknown DC, or one without a surface, gives a 32-bit bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DC* d = Dc(dc);
    Surface* s = d ? SurfaceOf(*d) : nullptr;
    bool mono = s && s->Monochrome();
    return CreateBitmap(width, height, 1, mono ? 1 : 32);
}

// Pixel (0,0) gets fg and (1,0) gets bg. The caller owns the bitmap and can delete it once
// CreatePatternBrush() has copied it.
HBITMAP AllocPatternBitmap(COLORREF bg, COLORREF fg) {
    HBITMAP h = CreateBitmap(8, 8, 1, 32);
    Surface* s = BitmapSurface(h);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s->Set(x, y, (x % 2) == (y % 2) ? fg : bg);
    return h;
}

HFONT CreateFontIndirect(const LOGFONT& lf) {
    Object o;
    o.type = OBJ_FONT;
    o.font = lf;
    if (o.font.lfFaceName.size() > LF_FACESIZE - 1) {
        // Keep whole code points: cut at a UTF-8 lead byte.
        std::size_t n = LF_FACESIZE - 1;
        while (n > 0 && (static_cast<unsigned char>(o.font.lfFaceName[n]) & 0xC0) == 0x80) --n;
        // Byte n, where the loop stopped, begins the first character dropped. If a two-byte
        // character straddles the limit, the loop steps back one byte and the whole character
        // goes, not half of it.
        o.font.lfFaceName.resize(n);
    }
    return Add(std::move(o));
}

HGDIOBJ GetStockObject(int index) {
    MakeStock();
    if (index < 0 || index >= int(T().stock.size())) return 0;
    return T().stock[index];
}

// Brushes are made on first request, with the colour read at that moment; later calls return the
// same handle. Being stock objects, they survive DeleteObject().
HBRUSH GetSysColorBrush(int nn) {
    MakeStock();
    if (nn < 0 || nn >= int(T().sysBrushes.size())) return 0;
    if (!T().sysBrushes[nn]) {
        Object o;
        o.type = OBJ_BRUSH;
        o.brushColour = GetSysColor(nn);
        T().sysBrushes[nn] = AddStock(std::move(o));
    }
    return T().sysBrushes[nn];
}

// The stock test comes before the search of the DCs, so a stock object gives TRUE even while
// selected. Erasing the entry frees a bitmap's pixels, so pointers from BitmapSurface() end here.
BOOL DeleteObject(HGDIOBJ object) {
    Object* o = Obj(object);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    if (HeldByAnyDC(object)) return FALSE;
    T().objects.erase(object);
    return TRUE;
}

int GetObjectType(HGDIOBJ object) {
    if (Object* o = Obj(object)) return o->type;
    if (DC* d = Dc(object)) return d->memory ? OBJ_MEMDC : OBJ_DC;
    return 0;
}

bool GetObject(HGDIOBJ h, LOGPEN& out) {
    Object* o = Obj(h, OBJ_PEN);
    if (o) out = o->pen;
    return o != nullptr;
}

// The hatch field is reported as 0 even for a pattern brush, which keeps copied pixels and not the
// bitmap's handle. As in the other overloads, out is untouched on failure.
bool GetObject(HGDIOBJ h, LOGBRUSH& out) {
    Object* o = Obj(h, OBJ_BRUSH);
    if (o) out = {o->brushStyle, o->brushColour, 0};
    return o != nullptr;
}

bool GetObject(HGDIOBJ h, LOGFONT& out) {
    Object* o = Obj(h, OBJ_FONT);
    if (o) out = o->font;
    return o != nullptr;
}

bool GetObject(HGDIOBJ h, BITMAP& out) {
    Object* o = Obj(h, OBJ_BITMAP);
    if (o) out = {o->bitmap->Width(), o->bitmap->Height(), o->bitmap->Monochrome() ? 1 : 32};
    return o != nullptr;
}

Surface* BitmapSurface(HBITMAP bitmap) {
    Object* o = Obj(bitmap, OBJ_BITMAP);
    return o ? o->bitmap.get() : nullptr;
}

// Uses the same cache as DCFont(), but returns shared ownership, so the instance outlives deletion
// of the handle.
std::shared_ptr<const FontInstance> FontOf(HFONT font) {
    Object* f = Obj(font, OBJ_FONT);
    if (!f) return nullptr;
    if (!f->fontInstance) f->fontInstance = CurrentFontEngine().Open(f->font);
    return f->fontInstance;
}

// ---- regions ----------------------------------------------------------------------------------------

HRGN CreateRegionHandle(const Region& region) {
    Object o;
    o.type = OBJ_REGION;
    o.region = region;
    return Add(std::move(o));
}

// Corners may come in any order: (10,0,2,5) becomes (2,0)-(10,5).
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return CreateRegionHandle(Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                          std::max(top, bottom)}));
}

HRGN CreateRectRgnIndirect(const RECT& r) { return CreateRectRgn(r.left, r.top, r.right, r.bottom); }

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    return CreateRegionHandle(Region::FromPolygon(points, count, fillMode));
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    Object* o = Obj(rgn, OBJ_REGION);
    if (!o) return FALSE;
    o->region = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    return TRUE;
}

// dst must be an existing region and is overwritten; it may also be one of the sources. On ERROR
// it is unchanged.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Object* d = Obj(dst, OBJ_REGION);
    Object* ra = Obj(a, OBJ_REGION);
    // RGN_COPY does not use b, so b may be 0 or invalid; pointing rb at ra lets the check below
    // pass.
    Object* rb = mode == RGN_COPY ? ra : Obj(b, OBJ_REGION);
    if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    d->region = Region::Combine(ra->region, rb->region, mode);
    return d->region.Kind();
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    Object* o = Obj(rgn, OBJ_REGION);
    if (!o) return ERROR;
    o->region.Offset(dx, dy);
    return o->region.Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    Object* o = Obj(rgn, OBJ_REGION);
    return o && o->region.Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT& r) {
    Object* o = Obj(rgn, OBJ_REGION);
    RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
    return o && o->region.Intersects(n);
}

int GetRgnBox(HRGN rgn, RECT& box) {
    Object* o = Obj(rgn, OBJ_REGION);
    if (!o) return ERROR;
    box = o->region.Box();
    return o->region.Kind();
}

// An invalid handle makes the result false, even when both are the same value.
BOOL EqualRgn(HRGN a, HRGN b) {
    Object* ra = Obj(a, OBJ_REGION);
    Object* rb = Obj(b, OBJ_REGION);
    return ra && rb && ra->region == rb->region;
}

const Region* RegionOf(HRGN rgn) {
    Object* o = Obj(rgn, OBJ_REGION);
    return o ? &o->region : nullptr;
}

// ---- DCs --------------------------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
    DC dc;
    dc.memory = true;
    // Needed before the next line reads defaultBitmap; the call inside AddDC() would come too late
    // for the first DC.
    MakeStock();
    dc.st.bitmap = T().defaultBitmap;
    return AddDC(std::move(dc));
}

// Only the pointer is stored, so the surface must outlive the DC. Its size goes into the cached
// clip; after a resize, SetSystemClip() forces a fresh calculation.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const Region& systemClip) {
    DC dc;
    dc.external = surface;
    dc.origin = origin;
    dc.systemClip = systemClip;
    return AddDC(std::move(dc));
}

void SetSystemClip(HDC h, const Region& systemClip) {
    if (DC* dc = Dc(h)) {
        dc->systemClip = systemClip;
        InvalidateClip(*dc);
    }
}

// Drops the saved states too, which releases their hold on objects. The objects themselves remain
// and can then be deleted.
BOOL DeleteDC(HDC h) { return T().dcs.erase(h) ? TRUE : FALSE; }

Surface* DCSurface(HDC h) {
    DC* dc = Dc(h);
    return dc ? SurfaceOf(*dc) : nullptr;
}

POINT DCOrigin(HDC h) {
    DC* dc = Dc(h);
    return dc ? dc->origin : POINT{};
}

// The object's type picks the slot, and the previous handle is returned so the caller can select
// it back. 0 means nothing was changed, except for a region, where the result is the clip's kind.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DC* dc = Dc(h);
    Object* o = Obj(object);
    if (!dc || !o) return 0;
    HGDIOBJ old = 0;
    switch (o->type) {
        case OBJ_PEN: old = dc->st.pen; dc->st.pen = object; break;
        case OBJ_BRUSH: old = dc->st.brush; dc->st.brush = object; break;
        case OBJ_FONT: old = dc->st.font; dc->st.font = object; break;
        case OBJ_BITMAP:
            if (!dc->memory) return 0;
            old = dc->st.bitmap;
            dc->st.bitmap = object;
            // The new bitmap may differ in size, and the cached clip includes the surface bounds.
            InvalidateClip(*dc);
            break;
        case OBJ_REGION: return HGDIOBJ(SelectClipRgn(h, object));
        default: return 0;
    }
    return old;
}

HGDIOBJ GetCurrentObject(HDC h, int type) {
    DC* dc = Dc(h);
    if (!dc) return 0;
    switch (type) {
        case OBJ_PEN: return dc->st.pen;
        case OBJ_BRUSH: return dc->st.brush;
        case OBJ_FONT: return dc->st.font;
        case OBJ_BITMAP: return dc->memory ? dc->st.bitmap : 0;
        default: return 0;
    }
}

// The result is the new depth of the stack, which is the level to give RestoreDC() to return to
// this state.
int SaveDC(HDC h) {
    DC* dc = Dc(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    return int(dc->saved.size());
}

// With three saved states, level -1 means the third and -3 the first. Level 2 restores the second
// and discards the second and third, leaving one. The DC's origin and system clip are not part of
// the saved state and stay as they are.
BOOL RestoreDC(HDC h, int level) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    int n = int(dc->saved.size());
    int target = level > 0 ? level : n + level + 1;  // -1 is the last saved state
    if (level == 0 || target < 1 || target > n) return FALSE;
    dc->st = dc->saved[target - 1];
    dc->saved.resize(target - 1);
    InvalidateClip(*dc);
    return TRUE;
}

// Generates a setter that returns the previous value and a matching getter. For an unknown DC both
// return the type's zero value, which for a colour looks the same as black.
#define KV_DC_FIELD(Set, Get, Type, field)      \
    Type Set(HDC h, Type v) {                   \
        DC* dc = Dc(h);                         \
        if (!dc) return Type{};                 \
        Type old = dc->st.field;                \
        dc->st.field = v;                       \
        return old;                             \
    }                                           \
    Type Get(HDC h) {                           \
        DC* dc = Dc(h);                         \
        return dc ? dc->st.field : Type{};      \
    }

// The two colour setters get a Raw name so that the public ones can mask off the high byte first.
KV_DC_FIELD(SetTextColorRaw, GetTextColor, COLORREF, text)
KV_DC_FIELD(SetBkColorRaw, GetBkColor, COLORREF, bk)
KV_DC_FIELD(SetBkMode, GetBkMode, int, bkMode)
KV_DC_FIELD(SetTextAlign, GetTextAlign, unsigned, align)
KV_DC_FIELD(SetROP2, GetROP2, int, rop2)
KV_DC_FIELD(SetPolyFillMode, GetPolyFillMode, int, fillMode)
#undef KV_DC_FIELD

// Colours are resolved values: the high byte is ignored.
COLORREF SetTextColor(HDC h, COLORREF c) { return SetTextColorRaw(h, c & 0xFFFFFF); }
COLORREF SetBkColor(HDC h, COLORREF c) { return SetBkColorRaw(h, c & 0xFFFFFF); }

namespace {
// Shared by the origin setters; field selects which point of the state to change. The old value is
// written out before the change. The clip cache is left alone because clips are held in surface
// coordinates and do not move with the origins.
BOOL SetPoint(HDC h, POINT State::*field, int x, int y, POINT* old, bool relative) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    POINT& p = dc->st.*field;
    if (old) *old = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}
BOOL GetPoint(HDC h, POINT State::*field, POINT* out) {
    DC* dc = Dc(h);
    if (!dc) return FALSE;
    if (out) *out = dc->st.*field;
    return TRUE;
}
}  // namespace

BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) { return SetPoint(h, &State::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC h, POINT* org) { return GetPoint(h, &State::brushOrg, org); }
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) { return SetPoint(h, &State::viewportOrg, x, y, old, false); }
BOOL GetViewportOrgEx(HDC h, POINT* org) { return GetPoint(h, &State::viewportOrg, org); }
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* old) {
    return SetPoint(h, &State::viewportOrg, dx, dy, old, true);
}
BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) { return SetPoint(h, &State::windowOrg, x, y, old, false); }
BOOL GetWindowOrgEx(HDC h, POINT* org) { return GetPoint(h, &State::windowOrg, org); }
// The window origin is subtracted when mapping to the surface, hence the minus signs. After
// MoveWindowOrg(dc, 10, 0) from origin 0, the origin is -10 and logical x = 0 lands 10 pixels
// further right.
void MoveWindowOrg(HDC h, int dx, int dy) { SetPoint(h, &State::windowOrg, -dx, -dy, nullptr, true); }

// ---- clipping --------------------------------------------------------------------------------------------

namespace {
// The application clip, or the system clip when there is none (the starting point of the clip calls).
Region CurrentClip(DC& dc) {
    // Returns the application clip uncut by the system clip, so parts now hidden can reappear if
    // the system clip grows.
    if (dc.st.appClip) return *dc.st.appClip;
    return EffectiveClip(dc);
}

RECT SurfaceRect(DC& dc, int left, int top, int right, int bottom) {
    return RECT{SX(dc, std::min(left, right)), SY(dc, std::min(top, bottom)), SX(dc, std::max(left, right)),
                SY(dc, std::max(top, bottom))};
}

// The result is the kind of the effective clip, not of r: a non-empty region wholly off the
// surface reports as empty.
int SetAppClip(DC& dc, Region r) {
    dc.st.appClip = std::move(r);
    InvalidateClip(dc);
    return EffectiveClip(dc).Kind();
}
}  // namespace

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
    DC* dc = Dc(h);
    if (!dc) return ERROR;
    return SetAppClip(*dc, Region::Combine(CurrentClip(*dc), Region(SurfaceRect(*dc, left, top, right, bottom)),
                                           RGN_AND));
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
    DC* dc = Dc(h);
    if (!dc) return ERROR;
    // Subtraction needs something to subtract from, so without an application clip it starts from
    // the visible area. On a 100 x 100 surface DC with zero origins and a full system clip,
    // excluding (0,0)-(20,100) stores (20,0)-(100,100) as the application clip.
    return SetAppClip(*dc, Region::Combine(CurrentClip(*dc), Region(SurfaceRect(*dc, left, top, right, bottom)),
                                           RGN_DIFF));
}

int SelectClipRgn(HDC h, HRGN rgn) {
    DC* dc = Dc(h);
    if (!dc) return ERROR;
    if (!rgn) {
        dc->st.appClip.reset();
        InvalidateClip(*dc);
        return EffectiveClip(*dc).Kind();
    }
    const Region* r = RegionOf(rgn);
    if (!r) return ERROR;
    Region copy = *r;
    // Device coordinates are shifted only by the DC's origin, not by the viewport or window
    // origin: with origin (30,40), (0,0)-(10,10) becomes (30,40)-(40,50). The shift is done on a
    // copy so the caller's region keeps its place.
    copy.Offset(dc->origin.x, dc->origin.y);
    return SetAppClip(*dc, std::move(copy));
}

int GetClipBox(HDC h, RECT& box) {
    DC* dc = Dc(h);
    if (!dc) return ERROR;
    const Region& eff = EffectiveClip(*dc);
    RECT b = eff.Box();
    // Undoes the logical-to-surface mapping. With origin 30, viewport origin 5 and window origin
    // 2, surface x = 50 gives 50 - 30 - 5 + 2 = 17.
    int dx = -dc->origin.x - dc->st.viewportOrg.x + dc->st.windowOrg.x;
    int dy = -dc->origin.y - dc->st.viewportOrg.y + dc->st.windowOrg.y;
    // An empty clip gives an all-zero box and not one shifted by the origins.
    box = eff.Empty() ? RECT{} : RECT{b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
    return eff.Kind();
}

// Reports the application clip alone, not cut to the system clip, and reverses the shift made by
// SelectClipRgn(). rgn must already exist; it is left unchanged when the result is 0 or -1.
int GetClipRgn(HDC h, HRGN rgn) {
    DC* dc = Dc(h);
    Object* o = Obj(rgn, OBJ_REGION);
    if (!dc || !o) return -1;
    if (!dc->st.appClip) return 0;
    o->region = *dc->st.appClip;
    o->region.Offset(-dc->origin.x, -dc->origin.y);
    return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
    DC* dc = Dc(h);
    return dc && EffectiveClip(*dc).Contains(SX(*dc, x), SY(*dc, y));
}

BOOL RectVisible(HDC h, const RECT& r) {
    DC* dc = Dc(h);
    return dc && EffectiveClip(*dc).Intersects(SurfaceRect(*dc, r.left, r.top, r.right, r.bottom));
}

}  // namespace gdi
