// TCustomPanel, TBevel, TPicture, TImage, TShape, TSplitter: see extctrls.h.
#include "platform/ui/stdctrls/extctrls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

using namespace ui::win;

namespace {
// Draws and manages simple visual controls: framed panels with a caption, bevel lines, bitmaps,
// geometric shapes and a draggable divider. Setters store a changed value and request a repaint or
// new layout, and Paint derives the picture from the stored state. Images and shapes own their
// bitmap, brush and pen and listen to their OnChange events, so edits made directly on those
// objects also reach the control. A splitter drag runs from MouseDown through MouseMove to MouseUp
// or a cancel message; control_ is non-null while it lasts and gates the steps, and the line's
// device context lives equally long.
const std::vector<std::string> kBevelCutNames{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const std::vector<std::string> kBorderStyleNames{"bsNone", "bsSingle"};
// These name tables list their entries in the same order as the enumerators in the header, so a
// new enumerator needs its name at the same position.
const std::vector<std::string> kBevelShapeNames{"bsBox",       "bsFrame",      "bsTopLine", "bsBottomLine",
                                                "bsLeftLine", "bsRightLine", "bsSpacer"};
const std::vector<std::string> kBevelStyleNames{"bsLowered", "bsRaised"};
const std::vector<std::string> kShapeTypeNames{"stRectangle",    "stSquare", "stRoundRect",
                                               "stRoundSquare", "stEllipse", "stCircle"};
const std::vector<std::string> kResizeStyleNames{"rsNone", "rsLine", "rsUpdate", "rsPattern"};

// Sets the pen colour alone; width and style are the caller's job, which is why Frame3D and
// TBevel::Paint set a one-pixel solid pen first.
void Line(TCanvas* cv, TColor c, std::vector<gdi::POINT> points) {
    cv->GetPen()->SetColor(c);
    cv->Polyline(points);
}
}  // namespace

void Frame3D(TCanvas* cv, TRect& r, TColor topColor, TColor bottomColor, int width) {
    cv->GetPen()->SetWidth(1);
    cv->GetPen()->SetStyle(psSolid);
    // Turns the exclusive right and bottom edges into the last pixel inside, and the increments
    // after the loop turn them back. With width 1, {0, 0, 10, 10} is drawn along pixels 0 to 9 and
    // comes back as {1, 1, 9, 9}; with width 0 it comes back unchanged.
    --r.bottom;
    --r.right;
    while (width-- > 0) {
        Line(cv, topColor, {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
        // A polyline leaves out its last point, so the line runs on to left - 1 in order to paint
        // the bottom-left pixel too.
        Line(cv, bottomColor, {{r.right, r.top}, {r.right, r.bottom}, {r.left - 1, r.bottom}});
        r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    ++r.bottom;
    ++r.right;
}

// ---- TCustomPanel ---------------------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    // csOpaque relies on Paint covering the whole client area with its rings and the final fill; a
    // Paint that left gaps would have to drop it.
    controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                  csOpaque,          csDoubleClicks, csReplicatable};
    SetBounds(0, 0, 185, 41);
    SetColor(gdi::clBtnFace);
}

void TCustomPanel::Describe(ClassBuilder<TCustomPanel>& c) {
    // The defaults below repeat the field initializers in the class, so change both together.
    c.Property("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taCenter);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner)
        .Enum(kBevelCutNames)
        .Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter)
        .Enum(kBevelCutNames)
        .Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle)
        .Enum(kBorderStyleNames)
        .Default(bsNone);
    c.Property("BorderWidth", &TCustomPanel::GetBorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
    c.Property("Caption", &TCustomPanel::GetCaption, &TCustomPanel::SetCaption);
    c.Property("FullRepaint", &TCustomPanel::GetFullRepaint, &TCustomPanel::SetFullRepaint).Default(true);
    c.Property("Locked", &TCustomPanel::GetLocked, &TCustomPanel::SetLocked).Default(false);
    c.Message(CM_TEXTCHANGED, &TCustomPanel::CMTextChanged);
}

void TCustomPanel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel v) {
    if (bevelInner_ == v) return;
    bevelInner_ = v;
    // A bevel takes room from the children (see AdjustClientRect), so they are laid out again
    // before the repaint.
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel v) {
    if (bevelOuter_ == v) return;
    bevelOuter_ = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int v) {
    // Clamping comes before the comparison, so asking for 0 when the width is already 1 changes
    // nothing and causes no layout.
    if (v < 1) v = 1;
    if (bevelWidth_ == v) return;
    bevelWidth_ = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int v) {
    if (v < 0) v = 0;
    if (borderWidth_ == v) return;
    borderWidth_ = v;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
    // The type is shared with forms and has further values; whatever is not bsSingle is stored as
    // bsNone.
    if (v != bsSingle) v = bsNone;
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    // The border is part of the window styles chosen in CreateParams, so an existing window must
    // be created anew. Without a window the stored value is picked up when one is created.
    if (HandleAllocated()) RecreateWnd();
}

void TCustomPanel::CreateParams(TCreateParams& p) {
    TCustomControl::CreateParams(p);
    if (borderStyle_ == bsSingle) {
        if (GetCtl3D()) p.exStyle |= WS_EX_CLIENTEDGE;
        else p.style |= WS_BORDER;
    }
}

void TCustomPanel::AdjustClientRect(TRect& r) {
    TCustomControl::AdjustClientRect(r);
    // Must add up to the same inset that Paint draws, or children would cover the frame. With a
    // border of 3 and both bevels at width 2, the inset is 3 + 2 + 2 = 7 on each side.
    int size = borderWidth_;
    if (bevelOuter_ != bvNone) size += bevelWidth_;
    if (bevelInner_ != bvNone) size += bevelWidth_;
    r = {r.left + size, r.top + size, r.right - size, r.bottom - size};
}

void TCustomPanel::Paint() {
    TCanvas* cv = Canvas();
    TRect r = GetClientRect();
    auto bevel = [&](TPanelBevel b) {
        // Only bvLowered swaps the colours; bvRaised and bvSpace both get the light edge on top.
        TColor top = b == bvLowered ? gdi::clBtnShadow : gdi::clBtnHighlight;
        TColor bottom = b == bvLowered ? gdi::clBtnHighlight : gdi::clBtnShadow;
        Frame3D(cv, r, top, bottom, bevelWidth_);
    };
    // The order outer bevel, border, inner bevel matters: Frame3D shrinks r on each call, so every
    // ring starts inside the one before, and what is left of r is the area to fill.
    if (bevelOuter_ != bvNone) bevel(bevelOuter_);
    Frame3D(cv, r, GetColor(), GetColor(), borderWidth_);
    if (bevelInner_ != bvNone) bevel(bevelInner_);
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(GetColor());
    cv->FillRect(r);
    std::string caption = GetCaption();
    if (caption.empty()) return;
    cv->GetBrush()->SetStyle(bsClear);
    cv->SetFont(GetFont());
    // One line, centred vertically in the inside of the bevels.
    int h = cv->TextHeight("W");
    // With an inside of {1, 1, 184, 40} and a text height of 13, top becomes (40 + 1 - 13) / 2 =
    // 14 and bottom 27. The height comes from a fixed letter, so the position does not depend on
    // the caption's characters.
    r.top = (r.bottom + r.top - h) / 2;
    r.bottom = r.top + h;
    cv->DrawText(caption, r, gdi::DT_EXPANDTABS | gdi::DT_VCENTER | AlignmentFormat(alignment_));
}

void TCustomPanel::CMTextChanged(TMessage& m) {
    Inherited(m);
    // The caption is drawn by Paint, so a new text shows only after a repaint.
    Invalidate();
}

// ---- TBevel -----------------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    controlStyle_.Include(csReplicatable);
    SetBounds(0, 0, 50, 50);
}

void TBevel::Describe(ClassBuilder<TBevel>& c) {
    c.Property("Shape", &TBevel::GetShape, &TBevel::SetShape).Enum(kBevelShapeNames).Default(bsBox);
    c.Property("Style", &TBevel::GetStyle, &TBevel::SetStyle).Enum(kBevelStyleNames).Default(bsLowered);
}

void TBevel::SetShape(TBevelShape v) {
    if (shape_ == v) return;
    shape_ = v;
    Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
    if (style_ == v) return;
    style_ = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* cv = Canvas();
    cv->GetPen()->SetWidth(1);
    cv->GetPen()->SetStyle(psSolid);
    // Lowered and raised differ only in which of the two colours comes first; the shapes below are
    // written once in terms of c1 and c2.
    TColor c1 = style_ == bsLowered ? gdi::clBtnShadow : gdi::clBtnHighlight;
    TColor c2 = style_ == bsLowered ? gdi::clBtnHighlight : gdi::clBtnShadow;
    int w = GetWidth(), h = GetHeight();
    // A rectangle's top and left in a, then its right and bottom in b (each polyline leaves its last point).
    auto rect = [&](TRect r, TColor a, TColor b) {
        // Here the bottom-left pixel belongs to a, since the first polyline starts there and the
        // second stops short of it; in Frame3D it belongs to the bottom colour.
        Line(cv, a, {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
        Line(cv, b, {{r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}});
    };
    switch (shape_) {
        case bsBox: rect({0, 0, w - 1, h - 1}, c1, c2); break;
        case bsFrame:
            // The c2 rectangle, shifted by one pixel right and down, goes first so that c1 wins
            // where the two cross. In a 50 by 50 control c2 runs along pixels 1 to 49 and c1 along
            // 0 to 48, which together look like an etched groove or ridge.
            rect({1, 1, w - 1, h - 1}, c2, c2);
            rect({0, 0, w - 2, h - 2}, c1, c1);
            break;
        case bsTopLine:
            // The end point w is not drawn, so the line covers pixels 0 to w - 1, the full width.
            Line(cv, c1, {{0, 0}, {w, 0}});
            Line(cv, c2, {{0, 1}, {w, 1}});
            break;
        case bsBottomLine:
            Line(cv, c1, {{0, h - 2}, {w, h - 2}});
            Line(cv, c2, {{0, h - 1}, {w, h - 1}});
            break;
        case bsLeftLine:
            Line(cv, c1, {{0, 0}, {0, h}});
            Line(cv, c2, {{1, 0}, {1, h}});
            break;
        case bsRightLine:
            Line(cv, c1, {{w - 2, 0}, {w - 2, h}});
            Line(cv, c2, {{w - 1, 0}, {w - 1, h}});
            break;
        // Draws nothing: the control merely takes up space.
        case bsSpacer: break;
    }
}

// ---- TPicture and TImage ----------------------------------------------------------------------------------

TPicture::TPicture() : bitmap_(std::make_unique<TBitmap>()) {
    // The bitmap object is created once and only assigned to afterwards, so this hook and the
    // pointer from GetBitmap hold for the picture's whole life.
    bitmap_->OnChange = TNotifyEvent::Of(this, &TPicture::BitmapChanged);
}

// Unhooked first, so that nothing the bitmap does while being destroyed calls back into a picture
// that is half gone.
TPicture::~TPicture() { bitmap_->OnChange = {}; }

void TPicture::Describe(ClassBuilder<TPicture>& c) { c.Property("Bitmap", &TPicture::GetBitmap, &TPicture::SetBitmap); }

// Takes the content of another picture or of a plain bitmap into the picture's own bitmap. Any
// other source, null included, fails both casts and is left to the base class.
void TPicture::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const TPicture*>(source)) {
        bitmap_->Assign(p->bitmap_.get());
        return;
    }
    if (auto* b = dynamic_cast<const TBitmap*>(source)) {
        bitmap_->Assign(b);
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::BitmapChanged(TObject*) {
    // Passes the bitmap's notification on with the picture as sender; in an image this ends in
    // TImage::PictureChanged.
    if (OnChange) OnChange(this);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
    controlStyle_.Include(csReplicatable);
    picture_->OnChange = TNotifyEvent::Of(this, &TImage::PictureChanged);
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() { picture_->OnChange = {}; }

void TImage::Describe(ClassBuilder<TImage>& c) {
    c.Property("AutoSize", &TImage::GetAutoSize, &TImage::SetAutoSize).Default(false);
    c.Property("Center", &TImage::GetCenter, &TImage::SetCenter).Default(false);
    c.Property("Picture", &TImage::GetPicture, &TImage::SetPicture);
    c.Property("Proportional", &TImage::GetProportional, &TImage::SetProportional).Default(false);
    c.Property("Stretch", &TImage::GetStretch, &TImage::SetStretch).Default(false);
    c.Property("Transparent", &TImage::GetTransparent, &TImage::SetTransparent).Default(false);
}

void TImage::SetCenter(bool v) {
    if (center_ == v) return;
    center_ = v;
    // The handler ignores its sender, so the setters call it directly: these options move or
    // resize the drawn picture, and that can change whether it still covers the control.
    PictureChanged(nullptr);
}

void TImage::SetProportional(bool v) {
    if (proportional_ == v) return;
    proportional_ = v;
    PictureChanged(nullptr);
}

void TImage::SetStretch(bool v) {
    if (stretch_ == v) return;
    stretch_ = v;
    PictureChanged(nullptr);
}

void TImage::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    PictureChanged(nullptr);
}

void TImage::SetAutoSize(bool v) {
    // The base call comes first because PictureChanged asks GetAutoSize. Switching off leaves the
    // control at its present size.
    TGraphicControl::SetAutoSize(v);
    if (v) PictureChanged(nullptr);
}

TRect TImage::DestRect() const {
    int w = picture_->Width(), h = picture_->Height();
    int cw = GetWidth(), ch = GetHeight();
    // Without stretch_, proportional_ only shrinks a picture that is too large; with both set, a
    // small one is enlarged as well. With neither, the picture keeps its own size.
    if (stretch_ || (proportional_ && (w > cw || h > ch))) {
        if (proportional_ && w > 0 && h > 0) {
            // Fits the longer side first, then the other side if the result is still too big. A
            // 200 by 100 picture (aspect 2) in a 105 by 105 control becomes 105 by 52; in a 100 by
            // 30 control, 100 by 50 is too high, so it becomes 60 by 30. The size test above keeps
            // a zero height out of the division.
            double aspect = double(w) / h;
            if (w > h) {
                w = cw;
                h = int(cw / aspect);
                if (h > ch) {
                    h = ch;
                    w = int(ch * aspect);
                }
            } else {
                h = ch;
                w = int(ch * aspect);
                if (w > cw) {
                    w = cw;
                    h = int(cw / aspect);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r{0, 0, w, h};
    // The offset turns negative when the picture is larger than the control, which shows its
    // middle part. A height of 52 in 105 gives a top of 26 and a bottom of 78.
    if (center_) r = {(cw - w) / 2, (ch - h) / 2, (cw - w) / 2 + w, (ch - h) / 2 + h};
    return r;
}

void TImage::Paint() {
    TBitmap* bmp = picture_->GetBitmap();
    if (bmp->Empty()) return;
    bmp->SetTransparent(transparent_);
    Canvas()->StretchDraw(DestRect(), bmp);
}

void TImage::PictureChanged(TObject*) {
    // Resizing comes before DestRect, which reads the control's size. An empty picture is skipped
    // so that the control does not collapse to nothing.
    if (GetAutoSize() && picture_->Width() > 0 && picture_->Height() > 0)
        SetBounds(GetLeft(), GetTop(), picture_->Width(), picture_->Height());
    // An opaque picture covering the whole control needs no background beneath it.
    TRect d = DestRect();
    if (!transparent_ && !picture_->GetBitmap()->Empty() && d.left <= 0 && d.top <= 0 && d.right >= GetWidth() &&
        d.bottom >= GetHeight())
        controlStyle_.Include(csOpaque);
    else
        controlStyle_.Exclude(csOpaque);
    Invalidate();
}

// ---- TShape -------------------------------------------------------------------------------------------------

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
    controlStyle_.Include(csReplicatable);
    SetBounds(0, 0, 65, 65);
    // Changing a colour or width through GetBrush or GetPen repaints the shape, with no need to
    // set the whole property again.
    brush_->OnChange = TNotifyEvent::Of(this, &TShape::StyleChanged);
    pen_->OnChange = TNotifyEvent::Of(this, &TShape::StyleChanged);
}

TShape::~TShape() {
    // Both hooks are cleared before the members go, so their destruction cannot call Invalidate on
    // a shape being destroyed.
    brush_->OnChange = {};
    pen_->OnChange = {};
}

void TShape::Describe(ClassBuilder<TShape>& c) {
    c.Property("Brush", &TShape::GetBrush, &TShape::SetBrush);
    c.Property("Pen", &TShape::GetPen, &TShape::SetPen);
    c.Property("Shape", &TShape::GetShape, &TShape::SetShape).Enum(kShapeTypeNames).Default(stRectangle);
}

void TShape::SetShape(TShapeType v) {
    if (shape_ == v) return;
    shape_ = v;
    Invalidate();
}

namespace {
// An ellipse in the box (x, y, x + w, y + h) as a polygon of points rounded to whole pixels (the layer draws
// no curves); with radius r > 0 only the four corner arcs of that radius, joined by the straight sides.
std::vector<gdi::POINT> RoundOutline(int x, int y, int w, int h, int rx, int ry) {
    std::vector<gdi::POINT> pts;
    // rx and ry are the full width and height of a corner's ellipse, so the radii are half of
    // them; passing w and h makes the four arcs meet in a complete ellipse.
    double ax = rx / 2.0, ay = ry / 2.0;  // arc radii
    // Arc centres, set so that the outermost points fall on x and x + w - 1. With x = 0, w = 65
    // and rx = 16 they are 8 and 56, and the arcs reach pixels 0 and 64.
    double left = x + ax, right = x + w - 1 - ax, top = y + ay, bottom = y + h - 1 - ay;
    // More points for larger arcs: 16 and 16 give 16 steps, and at least 4 are used for tiny
    // corners.
    const int steps = std::max(4, (rx + ry) / 2);
    auto arc = [&](double cx, double cy, double from) {
        for (int i = 0; i <= steps; ++i) {
            double t = from + (std::numbers::pi / 2) * i / steps;
            // Screen y grows downwards, so the sine is subtracted and growing angles run
            // anticlockwise on the screen.
            pts.push_back({int(std::lround(cx + ax * std::cos(t))), int(std::lround(cy - ay * std::sin(t)))});
        }
    };
    // The arcs must follow one another around the outline, top right, top left, bottom left,
    // bottom right, because the polygon joins consecutive points with the straight sides and
    // closes the last to the first.
    arc(right, top, 0);
    arc(left, top, std::numbers::pi / 2);
    arc(left, bottom, std::numbers::pi);
    arc(right, bottom, 3 * std::numbers::pi / 2);
    return pts;
}
}  // namespace

void TShape::Paint() {
    TCanvas* cv = Canvas();
    cv->SetPen(pen_.get());
    cv->SetBrush(brush_.get());
    int penWidth = pen_->GetWidth();
    // A wide pen is centred on the outline, so the box moves in by half its width. With a pen of 3
    // in a 65 pixel control, x is 1 and w is 63: the outline runs from 1 to 63 and the stroke
    // covers 0 to 64.
    int x = penWidth / 2, y = x;
    int w = GetWidth() - penWidth + 1, h = GetHeight() - penWidth + 1;
    // A pen of width 0 still draws one pixel wide, so it gets the same box as width 1.
    if (penWidth == 0) {
        --w;
        --h;
    }
    int s = std::min(w, h);
    if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
        // Centres the largest square that fits: 100 by 60 with a pen of 1 gives a side of 60 and
        // an x of 20.
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    switch (shape_) {
        case stRectangle:
        case stSquare: cv->Rectangle(x, y, x + w, y + h); break;
        case stRoundRect:
        // A quarter of the shorter side serves both axes, so the corners stay circular in an
        // oblong box.
        case stRoundSquare: cv->Polygon(RoundOutline(x, y, w, h, s / 4, s / 4)); break;
        case stEllipse:
        case stCircle: cv->Polygon(RoundOutline(x, y, w, h, w, h)); break;
    }
}

// ---- TSplitter --------------------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
    // With the mouse captured, a drag goes on after the pointer leaves the narrow strip.
    controlStyle_.Include(csCaptureMouse);
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
    SetParentColor(true);
}

// Covers a splitter destroyed in the middle of a drag, when the line's context and brush are still
// held.
TSplitter::~TSplitter() { ReleaseLineDC(); }

void TSplitter::Describe(ClassBuilder<TSplitter>& c) {
    c.Property("AutoSnap", &TSplitter::GetAutoSnap, &TSplitter::SetAutoSnap).Default(true);
    c.Property("Beveled", &TSplitter::GetBeveled, &TSplitter::SetBeveled).Default(false);
    c.Property("MinSize", &TSplitter::GetMinSize, &TSplitter::SetMinSize).Default(30);
    c.Property("ResizeStyle", &TSplitter::GetResizeStyle, &TSplitter::SetResizeStyle)
        .Enum(kResizeStyleNames)
        .Default(rsPattern);
    c.Event("OnCanResize", &TSplitter::OnCanResize);
    c.Event("OnMoved", &TSplitter::OnMoved);
    c.Message(CM_CANCELMODE, &TSplitter::CMCancelMode);
}

void TSplitter::SetBeveled(bool v) {
    if (beveled_ == v) return;
    beveled_ = v;
    Invalidate();
}

void TSplitter::Paint() {
    TCanvas* cv = Canvas();
    TRect r = GetClientRect();
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(GetColor());
    cv->FillRect(r);
    if (!beveled_) return;
    bool across = GetAlign() == alLeft || GetAlign() == alRight;
    // Stretches the frame past both ends so that its short sides fall outside the client area and
    // only long lines show. For a width of 3 the two frames shrink to single columns: highlight at
    // x = 2, shadow at x = 0, face colour between.
    r = across ? TRect{r.left + 1, r.top - 2, r.right - 1, r.bottom + 2} : TRect{r.left - 2, r.top + 1, r.right + 2, r.bottom - 1};
    r = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    gdi::HDC dc = cv->GetHandle();
    // Windows accepts a system colour index plus one in place of a brush handle, so there is no
    // brush to delete.
    gdi::FrameRect(dc, r, gdi::HBRUSH(gdi::COLOR_BTNHIGHLIGHT + 1));
    r = {r.left - 2, r.top - 2, r.right - 2, r.bottom - 2};
    gdi::FrameRect(dc, r, gdi::HBRUSH(gdi::COLOR_BTNSHADOW + 1));
}

// The control the splitter resizes: the visible, enabled sibling touching its aligned side.
TControl* TSplitter::FindControl() const {
    TWinControl* parent = GetParent();
    if (!parent) return nullptr;
    // Probes one pixel beyond the splitter's top-left corner on the aligned side; at left 100 with
    // alLeft the point is x = 99. The first child in order that contains it wins.
    TPoint p{GetLeft(), GetTop()};
    switch (GetAlign()) {
        case alLeft: --p.x; break;
        case alRight: p.x += GetWidth(); break;
        case alTop: --p.y; break;
        case alBottom: p.y += GetHeight(); break;
        default: return nullptr;
    }
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->GetVisible() || !c->GetEnabled()) continue;
        TRect r = c->BoundsRect();
        // A control closed to nothing still counts on its edge.
        if (r.Width() == 0) {
            // An empty rectangle contains no point, so it is widened by a pixel towards the probe:
            // a closed control at x = 0 becomes -1 to 0 and is hit by the probe at -1.
            if (GetAlign() == alTop || GetAlign() == alLeft) --r.left;
            else ++r.right;
        }
        if (r.Height() == 0) {
            if (GetAlign() == alTop || GetAlign() == alLeft) --r.top;
            else ++r.bottom;
        }
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return c;
    }
    // A control closed to nothing beside the splitter, aligned the same way: at their common position the
    // child order decides which of the two the alignment puts first, and a graphic control such as this
    // one comes before every windowed one, so the closed control may stand on the splitter's far edge.
    const bool across = GetAlign() == alLeft || GetAlign() == alRight;
    const TRect self = BoundsRect();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->GetVisible() || !c->GetEnabled() || c->GetAlign() != GetAlign()) continue;
        const TRect r = c->BoundsRect();
        // Both ends are included along the drag axis, so a closed control at x = 3 matches a
        // splitter spanning 0 to 3. It must also overlap the splitter along the other axis.
        const bool closed = across ? r.Width() == 0 && r.left >= self.left && r.left <= self.right && r.top < self.bottom &&
                                         r.bottom > self.top
                                   : r.Height() == 0 && r.top >= self.top && r.top <= self.bottom && r.left < self.right &&
                                         r.right > self.left;
        if (closed) return c;
    }
    return nullptr;
}

// Turns a mouse position into the size wanted for control_, which must not be null, and the line's
// offset from the splitter. Positions are relative to the splitter, so under rsUpdate, where it
// moves along with the control, each offset counts from the latest size.
void TSplitter::CalcSplitSize(int x, int y, int& newSize, int& split) const {
    bool across = GetAlign() == alLeft || GetAlign() == alRight;
    split = across ? x - downPos_.x : y - downPos_.y;
    int s = 0;
    switch (GetAlign()) {
        case alLeft: s = control_->GetWidth() + split; break;
        case alRight: s = control_->GetWidth() - split; break;
        case alTop: s = control_->GetHeight() + split; break;
        case alBottom: s = control_->GetHeight() - split; break;
        default: break;
    }
    // std::clamp needs its lower bound not to exceed the upper, and maxSize_ can fall below
    // minSize_ in a crowded parent; MinSize wins then.
    newSize = std::clamp(s, minSize_, std::max(minSize_, maxSize_));
    if (s != newSize) {
        // The line stops where the size stops.
        if (GetAlign() == alRight || GetAlign() == alBottom) s -= newSize;
        else s = newSize - s;
        split += s;
    }
}

bool TSplitter::CanResize(int& newSize) {
    bool accept = true;
    if (OnCanResize) OnCanResize(this, newSize, accept);
    return accept;
}

bool TSplitter::DoCanResize(int& newSize) {
    bool ok = CanResize(newSize);
    // Runs after the event, so a size set by the handler can snap too. CalcSplitSize has already
    // raised small sizes to minSize_, hence the test includes equality.
    if (ok && newSize <= minSize_ && autoSnap_) newSize = 0;
    return ok;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    control_ = FindControl();
    downPos_ = {x, y};
    if (!control_) return;
    TWinControl* parent = GetParent();
    bool across = GetAlign() == alLeft || GetAlign() == alRight;
    // The room: the parent's client less MinSize and the other controls aligned on this axis.
    maxSize_ = (across ? parent->GetClientWidth() : parent->GetClientHeight()) - minSize_;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->GetVisible()) continue;
        if (across && (c->GetAlign() == alLeft || c->GetAlign() == alRight)) maxSize_ -= c->GetWidth();
        if (!across && (c->GetAlign() == alTop || c->GetAlign() == alBottom)) maxSize_ -= c->GetHeight();
    }
    // The loop also subtracted the sized control itself, so its extent is given back. With a
    // client width of 400, MinSize 30, this control 100, another 80 and the splitter 3, the limit
    // is 370 - 183 + 100 = 287, which leaves 30 free.
    maxSize_ += across ? control_->GetWidth() : control_->GetHeight();
    // The pointer has not moved yet, so a control within the limits yields its present size and a
    // split of 0, and the line starts on the splitter itself.
    CalcSplitSize(x, y, newSize_, split_);
    AllocateLineDC();
    if (resizeStyle_ == rsLine || resizeStyle_ == rsPattern) DrawLine();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!shift.Contains(ssLeft) || !control_) return;
    int newSize, split;
    CalcSplitSize(x, y, newSize, split);
    // A refused size returns before the line is touched, so the line and newSize_ stay at the last
    // accepted values.
    if (!DoCanResize(newSize)) return;
    bool line = resizeStyle_ == rsLine || resizeStyle_ == rsPattern;
    // This call erases the line and the one at the end draws it again. split_ must change only
    // between them, since erasing means inverting exactly the same pixels.
    if (line) DrawLine();
    newSize_ = newSize;
    split_ = split;
    if (resizeStyle_ == rsUpdate) UpdateControlSize();
    if (line) DrawLine();
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!control_) return;
    // Erased before the size is applied: DrawLine works from the splitter's position, which
    // UpdateControlSize is about to change.
    if (lineVisible_) DrawLine();
    UpdateControlSize();
    StopSizing();
}

void TSplitter::UpdateControlSize() {
    // oldSize_ is the size last applied, so an rsUpdate drag does not apply its final size again
    // on release. It starts at -1, which no real size equals.
    if (newSize_ == oldSize_ || !control_) return;
    TWinControl* parent = GetParent();
    // The splitter is put on the control's far side with it, so that the alignment, which stacks controls
    // by their positions, keeps the control on the side the splitter resizes.
    parent->DisableAlign();
    switch (GetAlign()) {
        case alLeft:
            control_->SetWidth(newSize_);
            SetLeft(control_->GetLeft() + control_->GetWidth());
            break;
        case alTop:
            control_->SetHeight(newSize_);
            SetTop(control_->GetTop() + control_->GetHeight());
            break;
        case alRight:
            // The right edge stays put and the left one moves. From left 300 and width 100, a new
            // size of 140 gives left 260, and a splitter 3 wide goes to 257.
            control_->SetBounds(control_->GetLeft() + control_->GetWidth() - newSize_, control_->GetTop(), newSize_,
                                control_->GetHeight());
            SetLeft(control_->GetLeft() - GetWidth());
            break;
        case alBottom:
            control_->SetBounds(control_->GetLeft(), control_->GetTop() + control_->GetHeight() - newSize_,
                                control_->GetWidth(), newSize_);
            SetTop(control_->GetTop() - GetHeight());
            break;
        default: break;
    }
    parent->EnableAlign();
    Update();
    if (OnMoved) OnMoved(this);
    oldSize_ = newSize_;
}

void TSplitter::AllocateLineDC() {
    TWinControl* parent = GetParent();
    // A context already held is kept, so a drag has at most one.
    if (!parent || lineDC_) return;
    // The window is remembered because ReleaseDC needs the same one that supplied the context.
    lineWindow_ = parent->Handle();
    // Over the parent's children too: a splitter stands between controls that fill the parent.
    lineDC_ = GetDCEx(lineWindow_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    // With rsLine no brush is selected, and the context's default white brush inverts the whole
    // bar.
    if (resizeStyle_ == rsPattern) {
        // The inverted checker: white squares of the pattern invert, black ones keep the pixel.
        patternBitmap_ = gdi::AllocPatternBitmap(gdi::ColorToRGB(gdi::clBlack), gdi::ColorToRGB(gdi::clWhite));
        patternBrush_ = gdi::CreatePatternBrush(patternBitmap_);
        prevBrush_ = gdi::SelectObject(lineDC_, patternBrush_);
    }
}

void TSplitter::ReleaseLineDC() {
    if (lineDC_) {
        // The pattern brush has to leave the context before it is deleted below, as GDI objects
        // must not be deleted while selected.
        if (prevBrush_) gdi::SelectObject(lineDC_, prevBrush_);
        // The parent's window may be gone by now, for instance when the splitter is destroyed
        // late.
        if (IsWindow(lineWindow_)) ReleaseDC(lineWindow_, lineDC_);
    }
    // Clearing the handles makes a second call do nothing, such as the destructor's after
    // StopSizing.
    lineDC_ = 0;
    prevBrush_ = 0;
    if (patternBrush_) gdi::DeleteObject(patternBrush_);
    if (patternBitmap_) gdi::DeleteObject(patternBitmap_);
    patternBrush_ = 0;
    patternBitmap_ = 0;
}

// Inverting the same bar twice restores the pixels, so one routine both shows and hides the line,
// and lineVisible_ records which state it is in. Coordinates are the parent's, matching the
// context.
void TSplitter::DrawLine() {
    if (!lineDC_) return;
    lineVisible_ = !lineVisible_;
    TPoint p{GetLeft(), GetTop()};
    if (GetAlign() == alLeft || GetAlign() == alRight) p.x += split_;
    else p.y += split_;
    gdi::PatBlt(lineDC_, p.x, p.y, GetWidth(), GetHeight(), gdi::PATINVERT);
}

void TSplitter::StopSizing() {
    if (!control_) return;
    // Must come before ReleaseLineDC, as DrawLine does nothing without a context and the line
    // would stay on the screen.
    if (lineVisible_) DrawLine();
    control_ = nullptr;
    ReleaseLineDC();
}

// Since control_ is cleared, a later MouseMove or MouseUp changes nothing. Sizes that rsUpdate has
// already applied remain.
void TSplitter::CMCancelMode(TMessage& m) {
    // The drag is abandoned: the line goes, no size is applied.
    StopSizing();
    Inherited(m);
}

}  // namespace ui
