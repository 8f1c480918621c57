// The canvas objects: lazily made GDI handles for fonts, pens and brushes, the canvas that selects them
// into its DC on demand, and bitmaps with their own memory canvas.
#include "platform/ui/controls/graphics.h"

#include <cmath>

#include "platform/gdi/image_codec.h"
#include "platform/objects/filer.h"
#include "platform/objects/streams.h"

namespace ui {

namespace {
// Zeroing the caller's variable makes a second call do nothing and tells the lazy Handle methods
// that a new object must be made.
void DeleteHandle(gdi::HGDIOBJ& h) {
    if (h != 0) gdi::DeleteObject(h);
    h = 0;
}
}  // namespace

void TGraphicsObject::Changed() {
    if (OnChange) OnChange(this);
}

// ---- TFont ---------------------------------------------------------------------------------------

TFont::TFont() = default;
TFont::~TFont() { DeleteHandle(handle_); }

// Height and Size are two views of the one field height_, so setting either changes the other.
void TFont::Describe(ClassBuilder<TFont>& c) {
    // Written when they differ from the font's defaults (the plain font's, or those its owner kept).
    c.Property("Charset", &TFont::GetCharset, &TFont::SetCharset).NoDefault().Stored(&TFont::IsCharsetStored);
    c.Property("Color", &TFont::GetColor, &TFont::SetColor).Color().NoDefault().Stored(&TFont::IsColorStored);
    c.Property("Height", &TFont::GetHeight, &TFont::SetHeight).NoDefault();
    c.Property("Name", &TFont::GetName, &TFont::SetName).NoDefault().Stored(&TFont::IsNameStored);
    c.Property("Pitch", &TFont::GetPitch, &TFont::SetPitch)
        .Enum({"fpDefault", "fpVariable", "fpFixed"})
        .NoDefault()
        .Stored(&TFont::IsPitchStored);
    c.Property("Size", &TFont::GetSize, &TFont::SetSize).Stored(&TFont::IsSizeStored);
    c.Property("Style", &TFont::GetStyle, &TFont::SetStyle)
        .Enum({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
        .NoDefault()
        .Stored(&TFont::IsStyleStored);
}

// Takes a snapshot of everything but the height, which has no kept default.
void TFont::KeepAsDefaults() { defaults_ = {charset_, color_, name_, pitch_, style_}; }

// Copies the fields directly instead of through the setters, so the handle is dropped once and
// OnChange fires once, even when nothing differs. The kept defaults stay those of the target. A
// null or foreign source goes to the base class.
void TFont::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TFont*>(source)) {
        if (f == this) return;
        charset_ = f->charset_;
        color_ = f->color_;
        height_ = f->height_;
        name_ = f->name_;
        pitch_ = f->pitch_;
        style_ = f->style_;
        Drop();
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

void TFont::Drop() { DeleteHandle(handle_); }

// Each generated setter ignores an equal value. Drop comes before Changed so that an OnChange
// handler asking for Handle gets a font made from the new value, not the cached old one.
#define KV_FONT_SETTER(Name, field)   \
    void TFont::Set##Name(decltype(field) v) { \
        if (field == v) return;       \
        field = v;                    \
        Drop();                       \
        Changed();                    \
    }
KV_FONT_SETTER(Charset, charset_)
KV_FONT_SETTER(Height, height_)
KV_FONT_SETTER(Pitch, pitch_)
KV_FONT_SETTER(Style, style_)
#undef KV_FONT_SETTER

void TFont::SetName(const std::string& v) {
    // An empty name is ignored and the previous face stays.
    if (name_ == v || v.empty()) return;
    name_ = v;
    Drop();
    Changed();
}

void TFont::SetColor(TColor v) {
    // The colour is not part of the GDI font: the handle stays.
    if (color_ == v) return;
    color_ = v;
    // Listeners still have to hear of it, because a canvas applies the colour to its DC
    // separately, with SetTextColor in RequiredState.
    Changed();
}

// Points at 96 pixels per inch, with the sign turned round: a height of -11 gives 8.25, rounded to
// 8. A positive height therefore reads as a negative size.
int TFont::GetSize() const {
    return static_cast<int>(std::lround(-height_ * 72.0 / 96.0));
}

// Stores a negative height, which in GDI means character height without internal leading. 8 points
// are 10.67 pixels, rounded to 11 and stored as -11, which GetSize reads back as 8.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }

// Builds the GDI description from the current fields. Of the weights only bold and normal are
// used.
gdi::LOGFONT TFont::LogFont() const {
    gdi::LOGFONT lf;
    lf.lfHeight = height_;
    lf.lfWeight = style_.Contains(fsBold) ? gdi::FW_BOLD : gdi::FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    lf.lfPitchAndFamily = pitch_ == fpFixed ? gdi::FIXED_PITCH : pitch_ == fpVariable ? gdi::VARIABLE_PITCH
                                                                                      : gdi::DEFAULT_PITCH;
    lf.lfFaceName = name_;
    return lf;
}

// The font keeps ownership of the handle. It stays valid only until the next Drop, so callers
// should ask again after a change and not delete it.
gdi::HFONT TFont::Handle() {
    if (handle_ == 0) handle_ = gdi::CreateFontIndirect(LogFont());
    return handle_;
}

// ---- TPen ----------------------------------------------------------------------------------------

TPen::~TPen() { DeleteHandle(handle_); }

void TPen::Describe(ClassBuilder<TPen>& c) {
    c.Property("Color", &TPen::GetColor, &TPen::SetColor).Color().Default(gdi::clBlack);
    c.Property("Mode", &TPen::GetMode, &TPen::SetMode)
        .Enum({"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
               "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor",
               "pmNotXor"})
        .Default(pmCopy);
    c.Property("Style", &TPen::GetStyle, &TPen::SetStyle)
        .Enum({"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"})
        .Default(psSolid);
    c.Property("Width", &TPen::GetWidth, &TPen::SetWidth).Default(1);
}

void TPen::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPen*>(source)) {
        if (p == this) return;
        color_ = p->color_;
        mode_ = p->mode_;
        style_ = p->style_;
        width_ = p->width_;
        Drop();
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

void TPen::Drop() { DeleteHandle(handle_); }

void TPen::SetColor(TColor v) {
    if (color_ == v) return;
    color_ = v;
    Drop();
    Changed();
}
// The mode is not an argument of CreatePen, so the handle is kept; RequiredState gives the mode to
// the DC when it selects the pen.
void TPen::SetMode(TPenMode v) {
    if (mode_ == v) return;
    mode_ = v;
    Changed();
}
void TPen::SetStyle(TPenStyle v) {
    if (style_ == v) return;
    style_ = v;
    Drop();
    Changed();
}
void TPen::SetWidth(int v) {
    // The clamp comes before the comparison, so setting -3 on a pen of width 0 changes nothing and
    // fires no event.
    if (v < 0) v = 0;
    if (width_ == v) return;
    width_ = v;
    Drop();
    Changed();
}

int TPen::Rop2() const { return static_cast<int>(mode_) + 1; }  // R2_BLACK 1 ... R2_NOTXORPEN 16 in order

gdi::HPEN TPen::Handle() {
    if (handle_ == 0) {
        // Indexed by the pen style, so the entries must stay in the order of the style
        // enumerators; psClear, for example, has to meet PS_NULL.
        static const int styles[] = {gdi::PS_SOLID, gdi::PS_DASH, gdi::PS_DOT, gdi::PS_DASHDOT,
                                     gdi::PS_DASHDOTDOT, gdi::PS_NULL, gdi::PS_INSIDEFRAME};
        handle_ = gdi::CreatePen(styles[style_], width_, gdi::ColorToRGB(color_));
    }
    return handle_;
}

// ---- TBrush --------------------------------------------------------------------------------------

TBrush::~TBrush() { DeleteHandle(handle_); }

void TBrush::Describe(ClassBuilder<TBrush>& c) {
    c.Property("Color", &TBrush::GetColor, &TBrush::SetColor).Color().Default(gdi::clWhite);
    c.Property("Style", &TBrush::GetStyle, &TBrush::SetStyle)
        .Enum({"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
               "bsDiagCross"})
        .Default(bsSolid);
}

void TBrush::Assign(const TPersistent* source) {
    if (auto* b = dynamic_cast<const TBrush*>(source)) {
        if (b == this) return;
        color_ = b->color_;
        style_ = b->style_;
        // Only the pointer is shared. Both brushes then refer to the same bitmap, and neither
        // frees it.
        bitmap_ = b->bitmap_;
        Drop();
        Changed();
        return;
    }
    TGraphicsObject::Assign(source);
}

void TBrush::Drop() { DeleteHandle(handle_); }

void TBrush::SetColor(TColor v) {
    // On a clear brush even the same colour goes through: a clear white brush set to white again
    // becomes solid white.
    if (color_ == v && style_ != bsClear) return;
    color_ = v;
    if (style_ == bsClear) style_ = bsSolid;  // a colour asks for a visible brush
    Drop();
    Changed();
}
void TBrush::SetStyle(TBrushStyle v) {
    if (style_ == v) return;
    style_ = v;
    Drop();
    Changed();
}
// The brush does not own the bitmap, so it must stay alive for as long as the brush may still
// build a handle from it.
void TBrush::SetBitmap(TBitmap* v) {
    if (bitmap_ == v) return;
    bitmap_ = v;
    Drop();
    Changed();
}

// The order of the tests sets the priority: a bitmap with pixels wins over any style, then bsClear
// gives a null brush, and everything else is solid. An empty bitmap counts as none.
gdi::HBRUSH TBrush::Handle() {
    if (handle_ == 0) {
        if (bitmap_ != nullptr && !bitmap_->Empty()) {
            handle_ = gdi::CreatePatternBrush(bitmap_->Handle());
        } else if (style_ == bsClear) {
            gdi::LOGBRUSH lb;
            lb.lbStyle = gdi::BS_NULL;
            handle_ = gdi::CreateBrushIndirect(lb);
        } else {
            // Hatched styles paint solid: nothing in the project draws with a hatch.
            handle_ = gdi::CreateSolidBrush(gdi::ColorToRGB(color_));
        }
    }
    return handle_;
}

// ---- TCanvas -------------------------------------------------------------------------------------

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
    // The canvas learns of changes to its tools through these events. Code that puts its own
    // handler on the OnChange of a canvas's font, pen or brush cuts that link.
    font_->OnChange = TNotifyEvent::Of(this, &TCanvas::FontChanged);
    pen_->OnChange = TNotifyEvent::Of(this, &TCanvas::PenChanged);
    brush_->OnChange = TNotifyEvent::Of(this, &TCanvas::BrushChanged);
}

// Runs before the font, pen and brush members are destroyed, so their handles are out of the DC
// when they are deleted. The DC itself is not deleted here.
TCanvas::~TCanvas() { DeselectHandles(); }

// Makes the DC if there is none yet, but does not select font, pen or brush into it.
gdi::HDC TCanvas::GetHandle() {
    RequiredState({csHandleValid});
    return dc_;
}

void TCanvas::SetHandle(gdi::HDC dc) {
    if (dc_ == dc) return;
    // Must happen while dc_ still names the old DC, because the saved objects belong to that one.
    if (dc_ != 0) DeselectHandles();
    dc_ = dc;
    // The tool flags start cleared, so the first drawing call on the new DC selects everything it
    // needs again.
    state_ = dc ? TCanvasState{csHandleValid} : TCanvasState{};
}

// A plain canvas draws only on a DC given through SetHandle. A descendant that can make its own
// overrides this and must call SetHandle before returning.
void TCanvas::CreateHandle() { throw EInvalidOperation("Canvas does not allow drawing"); }

void TCanvas::DeselectHandles() {
    if (dc_ == 0) return;
    // Put back what was in the DC before, so the handles can be deleted.
    if (oldFont_) gdi::SelectObject(dc_, oldFont_);
    if (oldPen_) gdi::SelectObject(dc_, oldPen_);
    if (oldBrush_) gdi::SelectObject(dc_, oldBrush_);
    // Cleared so that the next selection saves the DC's own objects afresh.
    oldFont_ = oldPen_ = oldBrush_ = 0;
    // Only the tool flags go; the DC stays attached and usable.
    state_ = state_ & TCanvasState{csHandleValid};
}

// Makes the next drawing call select the tools and set the colours and modes again, on the same
// DC.
void TCanvas::Refresh() { DeselectHandles(); }

// Brings the DC to the state a drawing call asks for, doing only what is not yet marked valid. Any
// non-empty request also needs a DC, so CreateHandle may run here.
void TCanvas::RequiredState(TCanvasState need) {
    if (need.Contains(csHandleValid) || !need.Empty()) {
        if (dc_ == 0) {
            CreateHandle();
            // Catches an override of CreateHandle that returned without setting a DC.
            if (dc_ == 0) throw EInvalidOperation("Canvas does not allow drawing");
            state_.Include(csHandleValid);
        }
    }
    if (need.Contains(csFontValid) && !state_.Contains(csFontValid)) {
        auto old = gdi::SelectObject(dc_, font_->Handle());
        // Only the first object replaced is the DC's own. After a font change SelectObject returns
        // the canvas's previous font, which must not overwrite the saved one.
        if (!oldFont_) oldFont_ = old;
        gdi::SetTextColor(dc_, gdi::ColorToRGB(font_->GetColor()));
        state_.Include(csFontValid);
    }
    if (need.Contains(csPenValid) && !state_.Contains(csPenValid)) {
        auto old = gdi::SelectObject(dc_, pen_->Handle());
        if (!oldPen_) oldPen_ = old;
        gdi::SetROP2(dc_, pen_->Rop2());
        state_.Include(csPenValid);
    }
    if (need.Contains(csBrushValid) && !state_.Contains(csBrushValid)) {
        auto old = gdi::SelectObject(dc_, brush_->Handle());
        if (!oldBrush_) oldBrush_ = old;
        // The brush colour doubles as the background colour of text, and a clear brush lets what
        // lies behind the text show through.
        gdi::SetBkColor(dc_, gdi::ColorToRGB(brush_->GetColor()));
        gdi::SetBkMode(dc_, brush_->GetStyle() == bsClear ? gdi::TRANSPARENT : gdi::OPAQUE);
        state_.Include(csBrushValid);
    }
}

// Drawing methods call this before they touch the DC and Changed after drawing. If RequiredState
// throws in between, OnChanging has fired without a matching OnChange.
void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
    if (OnChange) OnChange(this);
}

gdi::POINT TCanvas::GetPenPos() {
    RequiredState({csHandleValid});
    gdi::POINT p;
    gdi::GetCurrentPositionEx(dc_, &p);
    return p;
}

gdi::COLORREF TCanvas::GetPixel(int x, int y) {
    RequiredState({csHandleValid});
    return gdi::GetPixel(dc_, x, y);
}

void TCanvas::SetPixel(int x, int y, TColor c) {
    Changing();
    RequiredState({csHandleValid, csPenValid});
    gdi::SetPixel(dc_, x, y, gdi::ColorToRGB(c));
    Changed();
}

gdi::RECT TCanvas::GetClipRect() {
    RequiredState({csHandleValid});
    gdi::RECT r;
    gdi::GetClipBox(dc_, r);
    return r;
}

// Only moves the current position and paints nothing, so no change events are fired.
void TCanvas::MoveTo(int x, int y) {
    RequiredState({csHandleValid});
    gdi::MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    Changing();
    // The brush matters for a line too: selecting it sets the background colour and mode that GDI
    // uses in the gaps of dashed pens.
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    gdi::LineTo(dc_, x, y);
    Changed();
}

void TCanvas::Polyline(const std::vector<gdi::POINT>& points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    gdi::Polyline(dc_, points.data(), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::Polygon(const std::vector<gdi::POINT>& points) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    gdi::Polygon(dc_, points.data(), static_cast<int>(points.size()));
    Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    gdi::Rectangle(dc_, x1, y1, x2, y2);
    Changed();
}

void TCanvas::FillRect(const gdi::RECT& r) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    gdi::FillRect(dc_, r, brush_->Handle());
    Changed();
}

void TCanvas::FrameRect(const gdi::RECT& r) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    gdi::FrameRect(dc_, r, brush_->Handle());
    Changed();
}

void TCanvas::DrawFocusRect(const gdi::RECT& r) {
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    gdi::DrawFocusRect(dc_, r);
    Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    gdi::TextOut(dc_, x, y, text);
    // Leaves the pen position just after the text, so output can go on from there: text 35 pixels
    // wide drawn at x 10 leaves it at 45.
    gdi::MoveToEx(dc_, x + TextExtent(text).cx, y, nullptr);
    Changed();
}

void TCanvas::TextRect(const gdi::RECT& r, int x, int y, const std::string& text) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    unsigned options = gdi::ETO_CLIPPED;
    // Fills the whole rectangle with the background colour, which RequiredState took from the
    // brush. With a clear brush only the glyphs are drawn.
    if (brush_->GetStyle() != bsClear) options |= gdi::ETO_OPAQUE;
    gdi::ExtTextOut(dc_, x, y, options, &r, text);
    Changed();
}

gdi::SIZE TCanvas::TextExtent(const std::string& text) {
    RequiredState({csHandleValid, csFontValid});
    gdi::SIZE s;
    gdi::GetTextExtentPoint32(dc_, text, s);
    return s;
}

// Returns the height reported by GDI. The rectangle is passed on by reference, so a measuring
// format such as DT_CALCRECT can change it; the change events fire even then.
int TCanvas::DrawText(const std::string& text, gdi::RECT& r, unsigned format) {
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    int h = gdi::DrawText(dc_, text, -1, r, format);
    Changed();
    return h;
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap) {
    if (bitmap == nullptr || bitmap->Empty()) return;
    // The target has exactly the bitmap's size, so nothing is scaled: a 16 by 16 bitmap at (5, 5)
    // gets the rectangle 5, 5, 21, 21.
    StretchDraw({x, y, x + bitmap->GetWidth(), y + bitmap->GetHeight()}, bitmap);
}

void TCanvas::StretchDraw(const gdi::RECT& r, TBitmap* bitmap) {
    if (bitmap == nullptr || bitmap->Empty()) return;
    Changing();
    RequiredState({csHandleValid});
    // May create the bitmap's memory DC, and with it the GDI bitmap, on first use.
    gdi::HDC src = bitmap->Canvas()->GetHandle();
    int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (bitmap->GetTransparent()) {
        // A mask of the transparent colour: 1 where the pixel is transparent.
        gdi::HDC mask = gdi::CreateCompatibleDC(0);
        gdi::HBITMAP mb = gdi::CreateBitmap(w, h, 1, 1);
        gdi::HGDIOBJ old = gdi::SelectObject(mask, mb);
        // Converted to plain RGB because it is compared with stored pixel values, which are never
        // system colour numbers.
        gdi::COLORREF key = gdi::ColorToRGB(bitmap->GetTransparentColor());
        gdi::Surface* px = bitmap->Pixels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) gdi::SetPixel(mask, x, y, px->Get(x, y) == key ? 0xFFFFFF : 0);
        gdi::TransparentStretchBlt(dc_, r.left, r.top, r.Width(), r.Height(), src, 0, 0, w, h, mask, 0, 0);
        // The mask bitmap has to leave its DC before it can be deleted.
        gdi::SelectObject(mask, old);
        gdi::DeleteObject(mb);
        gdi::DeleteDC(mask);
    } else {
        // The copy mode applies only to this opaque path.
        gdi::StretchBlt(dc_, r.left, r.top, r.Width(), r.Height(), src, 0, 0, w, h, copyMode_);
    }
    Changed();
}

// The source must not be null. Asking for its handle creates its DC if needed, and the two
// rectangles may differ in size, in which case the pixels are stretched.
void TCanvas::CopyRect(const gdi::RECT& dest, TCanvas* source, const gdi::RECT& src) {
    Changing();
    RequiredState({csHandleValid});
    gdi::StretchBlt(dc_, dest.left, dest.top, dest.Width(), dest.Height(), source->GetHandle(), src.left, src.top,
                    src.Width(), src.Height(), copyMode_);
    Changed();
}

// ---- TBitmap -------------------------------------------------------------------------------------

// The memory canvas of a bitmap: a memory DC with the bitmap selected, made on first use.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
    ~TBitmapCanvas() override { Release(); }
    // Lets go of the bitmap so that its owner can delete or replace it. The canvas object remains,
    // and its next use makes a new DC through CreateHandle.
    void Release() {
        // Asks HandleAllocated first, because GetHandle alone would create a DC only to throw it
        // away.
        gdi::HDC dc = HandleAllocated() ? GetHandle() : 0;
        if (dc == 0) return;
        // Takes the font, pen and brush out while the DC still exists; the bitmap follows, and
        // only then is the DC deleted.
        SetHandle(0);
        if (old_) gdi::SelectObject(dc, old_);
        old_ = 0;
        gdi::DeleteDC(dc);
    }

protected:
    // Called by RequiredState on the first use and again after each Release.
    void CreateHandle() override {
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        old_ = gdi::SelectObject(dc, bitmap_->Handle());
        SetHandle(dc);
    }

private:
    // Not owned: the bitmap owns this canvas and destroys it first.
    TBitmap* bitmap_;
    // The bitmap the new memory DC came with, put back by Release.
    gdi::HGDIOBJ old_ = 0;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
    // The canvas goes first because its DC may still have the bitmap selected, and GDI does not
    // delete a selected bitmap.
    canvas_.reset();
    DeleteHandle(handle_);
}

void TBitmap::Assign(const TPersistent* source) {
    if (source == nullptr) {
        // Assigning null empties the bitmap but leaves its transparency settings as they were.
        SetSize(0, 0);
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        if (b == this) return;
        // Pixels is not const, since it may have to allocate the source's handle first; the
        // source's image is only read.
        auto* other = const_cast<TBitmap*>(b);
        mono_ = b->mono_;
        transparent_ = b->transparent_;
        transparentColor_ = b->transparentColor_;
        resourceName_ = b->resourceName_;
        // May fire OnChange on its own, before the pixels are copied, so a listener can be called
        // twice in one Assign.
        SetSize(b->width_, b->height_);
        if (!Empty()) *Pixels() = *other->Pixels();
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

// Replaces the GDI bitmap by a new one for the current size and depth, 1 or 32 bits. The old
// pixels are lost, so callers that want them copy them beforehand. With a zero side the handle
// stays 0.
void TBitmap::Allocate() {
    if (canvas_) canvas_->Release();
    DeleteHandle(handle_);
    if (width_ > 0 && height_ > 0) handle_ = gdi::CreateBitmap(width_, height_, 1, mono_ ? 1 : 32);
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size still goes on when the bitmap has a size but no handle yet.
    if (width == width_ && height == height_ && (handle_ != 0 || Empty())) return;
    // Keep the common area, as a resized bitmap does.
    gdi::Surface keep;
    // A full copy, because Allocate deletes the surface that Pixels points to.
    if (handle_ != 0) keep = *Pixels();
    width_ = width;
    height_ = height;
    Allocate();
    if (handle_ != 0 && keep.Width() > 0) {
        gdi::Surface* s = Pixels();
        // Going from 4 by 4 to 6 by 2 copies columns 0 to 3 of rows 0 and 1.
        for (int y = 0; y < std::min(height_, keep.Height()); ++y)
            for (int x = 0; x < std::min(width_, keep.Width()); ++x) s->Set(x, y, keep.Get(x, y));
    }
    Changed();
}

// The depth is fixed when the GDI bitmap is made, so a switch needs a new one. Unlike SetSize,
// this does not carry the pixels over.
void TBitmap::SetMonochrome(bool v) {
    if (mono_ == v) return;
    mono_ = v;
    Allocate();
    Changed();
}

// An explicit colour wins. Otherwise clDefault stands for the colour of the bottom left pixel,
// which in a bitmap 16 high is the one at (0, 15). Being const, it does not allocate, and answers
// clDefault while there is no handle.
TColor TBitmap::GetTransparentColor() const {
    if (transparentColor_ != gdi::clDefault) return transparentColor_;
    if (handle_ == 0 || Empty()) return gdi::clDefault;
    return static_cast<TColor>(gdi::BitmapSurface(handle_)->Get(0, height_ - 1));
}

// Allocates on demand; an empty bitmap gives 0.
gdi::HBITMAP TBitmap::Handle() {
    if (handle_ == 0 && !Empty()) Allocate();
    return handle_;
}

// Creates only the canvas object; its DC waits for the first drawing call.
TCanvas* TBitmap::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
    return canvas_.get();
}

// Null for an empty bitmap. Do not keep the pointer across a resize, a depth change or a load,
// since these replace the GDI bitmap behind it.
gdi::Surface* TBitmap::Pixels() {
    gdi::HBITMAP h = Handle();
    return h ? gdi::BitmapSurface(h) : nullptr;
}

void TBitmap::Changed() {
    if (OnChange) OnChange(this);
}

// Decodes into a separate surface first, so on failure, or without a codec, the current image is
// left untouched.
bool TBitmap::LoadFromBytes(const std::vector<std::uint8_t>& bytes) {
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    if (codec == nullptr) return false;
    gdi::Surface decoded;
    if (!codec->Decode(bytes, decoded)) return false;
    LoadFromPixels(decoded);
    return true;
}

// Sets the size fields directly instead of calling SetSize, which would copy old pixels only for
// them to be overwritten. The result is always 32 bits deep.
void TBitmap::LoadFromPixels(const gdi::Surface& pixels) {
    mono_ = false;
    width_ = pixels.Width();
    height_ = pixels.Height();
    Allocate();
    if (handle_ != 0) *Pixels() = pixels;
    Changed();
}

// Gives an empty vector when there is no codec or no image.
std::vector<std::uint8_t> TBitmap::SaveToPng() {
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    if (codec == nullptr || Empty()) return {};
    return codec->Encode(*Pixels(), gdi::ImageFormat::Png);
}

void TBitmap::DefineProperties(TFiler& filer) {
    TPersistent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s.Size()));
            s.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            // Empty data is accepted and changes nothing. The error also comes up when no codec is
            // installed, since LoadFromBytes then returns false as well.
            if (!bytes.empty() && !LoadFromBytes(bytes)) throw EReadError("Bitmap image is not valid");
        },
        [this](TStream& s) {
            // Without a codec this writes zero bytes, which the reader above accepts as no image.
            auto bytes = SaveToPng();
            s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        },
        !Empty());
}

}  // namespace ui
