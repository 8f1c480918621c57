// Painting (platform/docs/gui-layer.md §1.6): update regions, the visible areas of windows in their
// top-level's back buffer, WM_PAINT synthesis order, paint and window DCs, flushing dirty rectangles to
// the host, and the caret overlay.
#include <algorithm>

#include "platform/win/win_internal.h"

namespace ui::win {
namespace detail {

namespace {
// Keeps for each window a region that still needs painting and turns it into pixels on the host.
// Invalidation adds to that region and to those of covered children; FindPaintWindow picks the
// next window for the queue, and BeginPaint takes the region, clips it to what is visible and
// hands out a DC that draws into the top-level's back buffer. Each DC is recorded in openDCs and
// marks the area it may draw in as dirty; FlushAll passes the dirty rectangles to the host, with
// the caret as a separate rectangle. Update regions are in client coordinates, clips and dirty
// rectangles in the buffer's.
RECT ClientInBuffer(const Window& w) {
    POINT o = ClientOriginInBuffer(w);
    return {o.x, o.y, o.x + w.client.Width(), o.y + w.client.Height()};
}

RECT WindowInBuffer(const Window& w) {
    POINT o = WindowOriginInBuffer(w);
    return {o.x, o.y, o.x + w.Width(), o.y + w.Height()};
}

// Cuts r by the ancestors' client areas and by the visible siblings above each window on the way up
// (every child clips its siblings).
gdi::Region ClipUp(const Window& w, gdi::Region r) {
    // r is in buffer coordinates throughout, so the rectangles of every level can be combined
    // without offsets. The walk ends at the top-level, whose own rectangle starts at (0, 0) in its
    // buffer.
    const Window* cur = &w;
    while (cur->Child()) {
        const Window* p = W(cur->parent);
        r = gdi::Region::Combine(r, gdi::Region(ClientInBuffer(*p)), gdi::RGN_AND);
        // The children list runs from the bottom of the z-order up, so the siblings after cur are
        // the ones that cover it; those before it lie underneath and take nothing away.
        bool above = false;
        for (HWND sib : p->children) {
            if (sib == cur->h) {
                above = true;
                continue;
            }
            if (!above) continue;
            const Window* sw = W(sib);
            if (sw && (sw->style & WS_VISIBLE))
                r = gdi::Region::Combine(r, gdi::Region(WindowInBuffer(*sw)), gdi::RGN_DIFF);
        }
        cur = p;
    }
    return gdi::Region::Combine(r, gdi::Region(RECT{0, 0, cur->Width(), cur->Height()}), gdi::RGN_AND);
}

gdi::Region WithoutChildren(const Window& w, gdi::Region r) {
    for (HWND c : w.children) {
        const Window* cw = W(c);
        if (cw && (cw->style & WS_VISIBLE)) r = gdi::Region::Combine(r, gdi::Region(WindowInBuffer(*cw)), gdi::RGN_DIFF);
    }
    return r;
}

void ForEachVisibleChildPart(Window& w, const gdi::Region& rgn, bool erase) {
    for (HWND c : w.children) {
        Window* cw = W(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        // A child's rect is in this window's client coordinates, the same as rgn, so the two
        // intersect directly. A child at {10,10,110,60} and a region {0,0,20,20} give the part
        // {10,10,20,20}.
        gdi::Region part = gdi::Region::Combine(rgn, gdi::Region(cw->rect), gdi::RGN_AND);
        if (part.Empty()) continue;
        // The part in the child's non-client area dirties its frame.
        RECT clientInParent = ClientInParent(*cw);
        gdi::Region nc = gdi::Region::Combine(part, gdi::Region(clientInParent), gdi::RGN_DIFF);
        if (!nc.Empty()) cw->frameDirty = true;
        // Moves the part into the child's client coordinates. With a client area starting at (12,
        // 12), {10,10,20,20} becomes {-2,-2,8,8}, and InvalidateClient cuts it to {0,0,8,8}; the
        // border strip was already noted in frameDirty.
        part.Offset(-clientInParent.left, -clientInParent.top);
        InvalidateClient(*cw, part, erase, true);
    }
}
}  // namespace

gdi::Region VisibleClient(const Window& w, bool clipChildren) {
    // A window that is hidden itself or through an ancestor has no visible area, so a DC made for
    // it gets an empty clip and marks nothing dirty.
    if (!Visible(w)) return {};
    gdi::Region r = ClipUp(w, gdi::Region(ClientInBuffer(w)));
    return clipChildren ? WithoutChildren(w, r) : r;
}

gdi::Region VisibleWindow(const Window& w) {
    if (!Visible(w)) return {};
    gdi::Region r(WindowInBuffer(w));
    if (w.Child()) r = ClipUp(w, r);
    else r = gdi::Region::Combine(r, gdi::Region(RECT{0, 0, w.Width(), w.Height()}), gdi::RGN_AND);
    return r;
}

void InvalidateClient(Window& w, const gdi::Region& rgn, bool erase, bool children) {
    // Cutting to the client area first keeps the update region within bounds, and an area wholly
    // outside ends here without touching the flags or the children.
    gdi::Region r = gdi::Region::Combine(rgn, gdi::Region(RECT{0, 0, w.client.Width(), w.client.Height()}), gdi::RGN_AND);
    if (r.Empty()) return;
    w.update = gdi::Region::Combine(w.update, r, gdi::RGN_OR);
    // The erase flag is only ever raised here. A later call without erase joins its area to the
    // region but does not cancel an erase already asked for.
    if (erase) w.erase = true;
    if (children && !(w.style & WS_CLIPCHILDREN)) ForEachVisibleChildPart(w, r, true);
    Rearm();
}

void InvalidateInParent(Window& w, const RECT& parentRect) {
    if (!w.Child()) return;
    Window* p = W(w.parent);
    if (!p) return;
    RECT pc = ClientInParent(*p);
    (void)pc;
    InvalidateClient(*p, gdi::Region(parentRect), true, true);
}

namespace {
// A dirty frame alone is enough for a WM_PAINT, because BeginPaint is the place where WM_NCPAINT
// is sent.
bool NeedsPaint(const Window& w) { return (!w.update.Empty() || w.frameDirty) && Visible(w); }

// Tests the window before its children, so a parent paints first and its children draw over it. A
// filter matches that one window and not its descendants, though the search still walks through
// its ancestors.
HWND FindIn(const Window& w, HWND filter) {
    if ((filter == 0 || filter == w.h) && NeedsPaint(w)) return w.h;
    if (!(w.style & WS_VISIBLE)) return 0;
    for (HWND c : w.children)  // from the bottom of the z-order up
        if (const Window* cw = W(c))
            if (HWND f = FindIn(*cw, filter)) return f;
    return 0;
}
}  // namespace

HWND FindPaintWindow(HWND filter) {
    State& s = S();
    // topLevels runs from the bottom up, so the reverse walk serves the topmost top-level first,
    // while FindIn goes upwards among children.
    for (auto it = s.topLevels.rbegin(); it != s.topLevels.rend(); ++it)
        if (const Window* t = W(*it))
            if (HWND f = FindIn(*t, filter)) return f;
    return 0;
}

void MarkDirty(Window& top, const RECT& r) {
    // Cut to the window's own size, so the host is never given an area outside the buffer's
    // intended size. The dirty area is one bounding rectangle: {0,0,10,10} followed by
    // {50,50,60,60} becomes {0,0,60,60}.
    RECT c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, top.Width()), std::min(r.bottom, top.Height())};
    if (c.Empty()) return;
    S().anyDirty = true;
    if (top.dirty.Empty()) top.dirty = c;
    else
        top.dirty = {std::min(top.dirty.left, c.left), std::min(top.dirty.top, c.top),
                     std::max(top.dirty.right, c.right), std::max(top.dirty.bottom, c.bottom)};
}

gdi::Surface& TopBuffer(Window& top) {
    if (!top.buffer) top.buffer = std::make_unique<gdi::Surface>(top.Width(), top.Height());
    return *top.buffer;
}

void AllocateBuffer(Window& top) {
    // Without a buffer there is nothing to resize; TopBuffer makes it later at the size the window
    // has then. The whole window becomes dirty because a flush of the old areas would not cover
    // the new size.
    if (top.buffer) top.buffer->Resize(top.Width(), top.Height());
    top.dirty = {0, 0, top.Width(), top.Height()};
    S().anyDirty = true;
}

void ForgetWindowDCs(HWND h) {
    State& s = S();
    for (auto it = s.openDCs.begin(); it != s.openDCs.end();) {
        if (it->h == h) {
            gdi::DeleteDC(it->dc);
            // erase returns the iterator after the removed entry, so this branch must not advance
            // it again.
            it = s.openDCs.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {
bool CaretShownNow() {
    State& s = S();
    Caret& c = s.caret;
    // hideCount counts nested hides and starts at 1 for a new caret, so it shows only when the
    // count is down to 0.
    if (!c.h || c.hideCount > 0) return false;
    Window* w = W(c.h);
    if (!w || !Visible(*w)) return false;
    std::int64_t t = s.clock->NowMs() - c.phaseStart;
    // The caret is on in even half periods counted from phaseStart: at 0 to 529 ms it shows, at
    // 530 to 1059 it does not, and from 1060 it shows again.
    return (t / 530) % 2 == 0;
}

RECT CaretInRoot(const Caret& c) {
    Window* w = W(c.h);
    if (!w) return {};
    POINT o = ClientOriginInBuffer(*w);
    RECT r{o.x + c.pos.x, o.y + c.pos.y, o.x + c.pos.x + c.width, o.y + c.pos.y + c.height};
    // The caret shows only inside its window's visible client area.
    RECT box = VisibleClient(*w, false).Box();
    RECT cut{std::max(r.left, box.left), std::max(r.top, box.top), std::min(r.right, box.right),
             std::min(r.bottom, box.bottom)};
    return cut.Empty() ? RECT{} : cut;
}

// Marks the place the caret has at this moment. Callers that move or drop the caret must call it
// before the change, or the old image would stay on the screen.
void DirtyCaret() {
    State& s = S();
    if (!s.caret.h) return;
    Window* root = W(Root(s.caret.h));
    if (root) MarkDirty(*root, CaretInRoot(s.caret));
}
}  // namespace

void CaretTick() {
    State& s = S();
    if (!s.caret.h) return;
    // shownInBuffer is what the last flush of the caret's top-level presented, so a blink marks
    // the area dirty when the phase has flipped and stays quiet in between.
    if (CaretShownNow() != s.caret.shownInBuffer) DirtyCaret();
}

}  // namespace detail

using namespace detail;

// ---- invalidation ----------------------------------------------------------------------------------

bool InvalidateRect(HWND h, const RECT* r, bool erase) {
    AssertGui();
    Window* w = W(h);
    if (!w) return false;
    RECT all{0, 0, w->client.Width(), w->client.Height()};
    InvalidateClient(*w, gdi::Region(r ? *r : all), erase, true);
    return true;
}

bool InvalidateRgn(HWND h, const gdi::Region* rgn, bool erase) {
    Window* w = W(h);
    if (!w) return false;
    if (!rgn) return InvalidateRect(h, nullptr, erase);
    InvalidateClient(*w, *rgn, erase, true);
    return true;
}

bool ValidateRect(HWND h, const RECT* r) {
    Window* w = W(h);
    if (!w) return false;
    if (!r) {
        w->update = {};
        w->erase = false;
    } else {
        // Taking the last piece away also drops the pending erase, as there would be nothing left
        // to erase. The frame flag is left as it is.
        w->update = gdi::Region::Combine(w->update, gdi::Region(*r), gdi::RGN_DIFF);
        if (w->update.Empty()) w->erase = false;
    }
    return true;
}

namespace {
void UpdateTree(HWND h, bool children) {
    Window* w = W(h);
    if (!w) return;
    // Paints at once by calling the procedure, without passing through the queue.
    if ((!w->update.Empty() || w->frameDirty) && Visible(*w)) {
        S().beganPaint = false;
        SendDirect(h, WM_PAINT, 0, 0);
        // The handler may have destroyed the window, hence the new lookup. If it did not call
        // BeginPaint, the region is cleared here, since otherwise the queue would offer the same
        // WM_PAINT again.
        if ((w = W(h)) != nullptr && !S().beganPaint) ValidateRect(h, nullptr), w->frameDirty = false;
    }
    if (!children || !(w = W(h))) return;
    // Walks a copy, because paint handlers may create or destroy children while the loop runs; a
    // handle that has gone is skipped by the lookup at the top.
    for (HWND c : std::vector<HWND>(w->children)) UpdateTree(c, true);
}
}  // namespace

bool RedrawWindow(HWND h, const RECT* r, const gdi::Region* rgn, UINT flags) {
    AssertGui();
    Window* w = W(h);
    if (!w) return false;
    RECT all{0, 0, w->client.Width(), w->client.Height()};
    gdi::Region area = rgn ? *rgn : gdi::Region(r ? *r : all);
    if (flags & RDW_INVALIDATE) {
        // RDW_NOERASE wins when both erase flags are given.
        bool erase = (flags & RDW_ERASE) && !(flags & RDW_NOERASE);
        bool children = !(flags & RDW_NOCHILDREN);
        gdi::Region c = gdi::Region::Combine(area, gdi::Region(all), gdi::RGN_AND);
        if (!c.Empty()) {
            w->update = gdi::Region::Combine(w->update, c, gdi::RGN_OR);
            if (erase) w->erase = true;
        }
        if (flags & RDW_FRAME) w->frameDirty = true;
        // RDW_ALLCHILDREN reaches the children even when the parent has WS_CLIPCHILDREN; without
        // it that style keeps the invalidation to the parent.
        if (children && ((flags & RDW_ALLCHILDREN) || !(w->style & WS_CLIPCHILDREN))) {
            for (HWND ch : w->children) {
                Window* cw = W(ch);
                if (!cw || !(cw->style & WS_VISIBLE)) continue;
                gdi::Region part = gdi::Region::Combine(area, gdi::Region(cw->rect), gdi::RGN_AND);
                if (part.Empty()) continue;
                RECT cp = ClientInParent(*cw);
                part.Offset(-cp.left, -cp.top);
                // RDW_UPDATENOW is held back from the children so that painting starts once, from
                // the outermost call, after every region of the tree has been recorded.
                RedrawWindow(ch, nullptr, &part, (flags & ~RDW_UPDATENOW) | (erase ? UINT(RDW_ERASE) : 0u));
            }
        }
        Rearm();
    }
    if (flags & RDW_VALIDATE) {
        w->update = gdi::Region::Combine(w->update, area, gdi::RGN_DIFF);
        if (w->update.Empty()) w->erase = false;
        if (flags & RDW_NOFRAME) w->frameDirty = false;
    }
    if (flags & RDW_UPDATENOW) UpdateTree(h, !(flags & RDW_NOCHILDREN));
    return true;
}

bool UpdateWindow(HWND h) {
    if (!W(h)) return false;
    UpdateTree(h, false);
    return true;
}

bool GetUpdateRect(HWND h, RECT* r, bool erase) {
    Window* w = W(h);
    if (!w) return false;
    (void)erase;
    // Gives the bounding box, which can be larger than the region itself, and leaves the region
    // pending.
    if (r) *r = w->update.Empty() ? RECT{} : w->update.Box();
    return !w->update.Empty();
}

// ---- DCs -------------------------------------------------------------------------------------------

namespace {
// What a DC drew reaches the screen with the next flush. A DC marks its area when it is made; one kept
// over several messages (a splitter's drag line, drawn at each move) or drawn with before its release
// marks it again, as the area it may have drawn in since.
void MarkDrawn(const State::OpenDC& open) {
    if (open.area.right <= open.area.left || open.area.bottom <= open.area.top || !W(open.h)) return;
    if (Window* root = W(Root(open.h))) MarkDirty(*root, open.area);
}

HDC MakeDC(Window& w, POINT origin, const gdi::Region& clip) {
    Window* root = W(Root(w.h));
    if (!root) return 0;
    HDC dc = gdi::CreateSurfaceDC(&TopBuffer(*root), origin, clip);
    const RECT area = clip.Empty() ? RECT{} : clip.Box();
    // An entry is made even for an empty clip, so that ReleaseDC finds the handle and deletes the
    // DC. Its empty area makes MarkDrawn pass it over.
    S().openDCs.push_back({dc, w.h, area});
    if (!clip.Empty()) MarkDirty(*root, area);
    return dc;
}
}  // namespace

HDC BeginPaint(HWND h, PAINTSTRUCT& ps) {
    AssertGui();
    State& s = S();
    Window* w = W(h);
    ps = PAINTSTRUCT{};
    if (!w) return 0;
    // Set before any message is sent, so the dispatcher knows the region was taken and does not
    // validate it itself.
    s.beganPaint = true;
    if (w->frameDirty) {
        // Cleared before WM_NCPAINT, so a handler that dirties the frame again gets another paint.
        w->frameDirty = false;
        SendDirect(h, WM_NCPAINT, 1, 0);
        if (!(w = W(h))) return 0;
    }
    gdi::Region region = w->update;
    bool erase = w->erase;
    // The region is emptied before the erase message and the drawing. What is invalidated from
    // here on collects in a fresh region and leads to another WM_PAINT.
    w->update = {};
    w->erase = false;
    POINT o = ClientOriginInBuffer(*w);
    gdi::Region inBuffer = region;
    inBuffer.Offset(o.x, o.y);
    gdi::Region clip = gdi::Region::Combine(VisibleClient(*w, (w->style & WS_CLIPCHILDREN) != 0), inBuffer, gdi::RGN_AND);
    HDC dc = MakeDC(*w, o, clip);
    ps.hdc = dc;
    // The box comes from the update region in client coordinates and not from the clip, so it may
    // include parts that are covered by other windows.
    ps.rcPaint = region.Empty() ? RECT{} : region.Box();
    ps.fErase = false;
    // A background handler that returns 0 did not erase, and fErase then tells the painter to do
    // it.
    if (erase && dc) ps.fErase = SendDirect(h, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
    return dc;
}

bool EndPaint(HWND h, const PAINTSTRUCT& ps) {
    (void)h;
    ReleaseDC(h, ps.hdc);
    return true;
}

HDC GetDCEx(HWND h, const gdi::Region* clip, DWORD flags) {
    AssertGui();
    Window* w = W(h);
    if (!w) return 0;
    gdi::Region vis;
    POINT o;
    if (flags & DCX_WINDOW) {
        vis = VisibleWindow(*w);
        o = WindowOriginInBuffer(*w);
    } else {
        // Children are cut out on request or by the window's style; DCX_LOCKWINDOWUPDATE switches
        // off the style's part but not an explicit DCX_CLIPCHILDREN.
        bool clipChildren =
            (flags & DCX_CLIPCHILDREN) || ((w->style & WS_CLIPCHILDREN) && !(flags & DCX_LOCKWINDOWUPDATE));
        vis = VisibleClient(*w, clipChildren);
        o = ClientOriginInBuffer(*w);
    }
    if (clip && (flags & DCX_INTERSECTRGN)) {
        gdi::Region c = *clip;
        // The caller's region is relative to the DC's origin, so it is moved into buffer
        // coordinates before it meets the visible area.
        c.Offset(o.x, o.y);
        vis = gdi::Region::Combine(vis, c, gdi::RGN_AND);
    }
    return MakeDC(*w, o, vis);
}

HDC GetDC(HWND h) { return GetDCEx(h, nullptr, 0); }
HDC GetWindowDC(HWND h) { return GetDCEx(h, nullptr, DCX_WINDOW); }

int ReleaseDC(HWND h, HDC dc) {
    (void)h;
    State& s = S();
    auto it = std::find_if(s.openDCs.begin(), s.openDCs.end(), [&](const State::OpenDC& p) { return p.dc == dc; });
    if (it == s.openDCs.end()) return 0;
    // Marked again before deletion, because a flush may have taken the first mark while the DC was
    // still being drawn with.
    MarkDrawn(*it);
    gdi::DeleteDC(dc);
    s.openDCs.erase(it);
    return 1;
}

bool ScrollWindow(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip) {
    Window* w = W(h);
    if (!w) return false;
    RECT all{0, 0, w->client.Width(), w->client.Height()};
    RECT a = scroll ? *scroll : all;
    if (clip) a = {std::max(a.left, clip->left), std::max(a.top, clip->top), std::min(a.right, clip->right),
                   std::min(a.bottom, clip->bottom)};
    // No pixels are moved: the area is invalidated and painted anew, which is why dx and dy matter
    // only for the children.
    InvalidateRect(h, &a, true);
    // Children move with the contents when the whole client area scrolls.
    if (!scroll)
        for (HWND c : std::vector<HWND>(w->children)) {
            Window* cw = W(c);
            if (cw) SetWindowPos(c, 0, cw->rect.left + dx, cw->rect.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    return true;
}

void FlushAll() {
    if (!HasState()) return;
    State& s = S();
    CaretTick();
    // Open DCs are marked before the anyDirty test, because drawing through a kept DC does not
    // itself raise that flag.
    for (const State::OpenDC& open : s.openDCs) MarkDrawn(open);
    // Most dispatches draw nothing: then there is nothing to look for.
    if (!s.anyDirty) return;
    s.anyDirty = false;
    bool caretShown = CaretShownNow();
    HWND caretRoot = s.caret.h ? Root(s.caret.h) : 0;
    for (HWND t : s.topLevels) {
        Window* w = W(t);
        if (!w || w->dirty.Empty()) continue;
        RECT d = w->dirty;
        // Taken before the tests below, so a top-level that is hidden or has no host window loses
        // its dirt without a flush.
        w->dirty = {};
        if (!w->hostCreated || !s.host || !(w->style & WS_VISIBLE)) continue;
        RECT caret;
        bool withCaret = caretShown && caretRoot == t;
        if (withCaret) caret = CaretInRoot(s.caret);
        s.host->Flush(t, TopBuffer(*w), d, withCaret && !caret.Empty() ? &caret : nullptr);
        // Recorded only when the caret's own top-level was flushed; CaretTick compares against
        // this value to find the next flip.
        if (caretRoot == t) s.caret.shownInBuffer = withCaret;
    }
}

const gdi::Surface* BackBuffer(HWND topLevel) {
    Window* w = W(topLevel);
    if (!w || w->Child()) return nullptr;
    return &TopBuffer(*w);
}

// ---- caret -----------------------------------------------------------------------------------------

bool CreateCaret(HWND h, gdi::HBITMAP bitmap, int width, int height) {
    (void)bitmap;
    if (!W(h)) return false;
    DestroyCaret();
    Caret& c = S().caret;
    // A fresh Caret has hideCount 1, so nothing shows until ShowCaret. DestroyCaret has run before
    // this to mark the old caret's place.
    c = Caret{};
    c.h = h;
    c.width = width > 0 ? width : 1;
    c.height = height > 0 ? height : 16;
    c.phaseStart = S().clock->NowMs();
    return true;
}

bool DestroyCaret() {
    State& s = S();
    if (!s.caret.h) return false;
    DirtyCaret();
    s.caret = Caret{};
    Rearm();
    return true;
}

bool ShowCaret(HWND h) {
    Caret& c = S().caret;
    if (!c.h || (h && h != c.h) || c.hideCount == 0) return false;
    if (--c.hideCount == 0) {
        // The phase restarts when the count reaches 0, so the caret is visible immediately and
        // stays so for a full half period.
        c.phaseStart = S().clock->NowMs();
        DirtyCaret();
        Rearm();
    }
    return true;
}

bool HideCaret(HWND h) {
    Caret& c = S().caret;
    if (!c.h || (h && h != c.h)) return false;
    // Only the step from 0 to 1 changes the screen; deeper hides just raise the count, and each
    // needs its own ShowCaret.
    if (c.hideCount++ == 0) DirtyCaret();
    return true;
}

bool SetCaretPos(int x, int y) {
    Caret& c = S().caret;
    if (!c.h) return false;
    // Marks the old place here and the new one after the move, since the flush has to repaint
    // both.
    DirtyCaret();
    c.pos = {x, y};
    c.phaseStart = S().clock->NowMs();  // a moved caret shows at once
    DirtyCaret();
    Rearm();
    return true;
}

bool GetCaretPos(POINT& p) {
    Caret& c = S().caret;
    if (!c.h) return false;
    p = c.pos;
    return true;
}

// The same 530 ms is written out in CaretShownNow and NextDue; the three must change together, or
// the timer would miss the flips.
unsigned GetCaretBlinkTime() { return 530; }

CaretInfo GetCaretInfo() {
    CaretInfo info;
    Caret& c = S().caret;
    if (!c.h) return info;
    info.h = c.h;
    info.rect = {c.pos.x, c.pos.y, c.pos.x + c.width, c.pos.y + c.height};
    info.shown = CaretShownNow();
    return info;
}

}  // namespace ui::win
