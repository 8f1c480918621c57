// The kit's panel.
#include "kit/panels/panel.h"

#include <algorithm>

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "platform/gdi/gdi.h"
#include "platform/objects/filer.h"

namespace kit {

using ui::TMessage;

// Paints a panel as nested frames, a solid or gradient face, an optional grid and a caption, and
// keeps the children clear of the frames. ShrinkForBorders is the shared measure: the client area
// and the partial repaint after a resize both rely on it. Setters store a value, realign if it
// changes the frame widths, and invalidate; a linked frame controller writes the same fields
// through ApplyFrameController. The panel also remembers its last placed size, to find the strips
// a resize uncovers, and its children's enabled states, to bring them back after it was disabled.
TQzCustomPanel::TQzCustomPanel(ui::TComponent* owner) : ui::TCustomPanel(owner) {
    controlStyle_.Exclude(ui::csSetCaption);
    controlStyle_.Include(ui::csOpaque);
    InitColor(gdi::clBtnFace);
    SetBevelOuter(ui::bvNone);
    SetUseDockManager(true);
    placedWidth_ = GetWidth();
    placedHeight_ = GetHeight();
}

// The caller gets ownership of the manager, which keeps a plain pointer to this panel. Double
// buffering is switched on as a side effect and is not switched off again here.
std::unique_ptr<ui::IDockManager> TQzCustomPanel::CreateDockManager() {
    auto manager = std::make_unique<TQzPanelDockManager>(this);
    // A panel with docked clients and their grabbers paints off screen.
    SetDoubleBuffered(true);
    return manager;
}

void TQzCustomPanel::SetShowDockClientCaptions(bool v) {
    if (showDockClientCaptions_ == v) return;
    showDockClientCaptions_ = v;
    Invalidate();
}

// The controller holds a link to this panel, which must go before the panel does. If the
// controller was destroyed first, Notification has already cleared the pointer and there is
// nothing to unlink.
TQzCustomPanel::~TQzCustomPanel() {
    if (frameController_ != nullptr) frameController_->Unlink(this);
}

void TQzCustomPanel::Describe(ui::ClassBuilder<TQzCustomPanel>& c) {
    using P = TQzCustomPanel;
    static const std::vector<std::string> bevelNames{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    static const std::vector<std::string> borderStyleNames{"bsNone", "bsSingle"};
    c.Property("AlignmentVertical", &P::GetAlignmentVertical, &P::SetAlignmentVertical)
        .Enum(kAlignmentVerticalNames)
        .Default(avCenter);
    c.Property("AutoSize", &P::GetAutoSize, &P::SetAutoSize).Default(false);
    // The class library's bevels are replaced by the kit's frames: read when a form has them, never
    // written.
    c.Property("BevelInner", &P::GetBevelInner, &P::SetBevelInner).Enum(bevelNames).Stored(false);
    c.Property("BevelOuter", &P::GetBevelOuter, &P::SetBevelOuter).Enum(bevelNames).Stored(false);
    c.Property("BorderStyle", &P::GetBorderStyle, &P::SetBorderStyle).Enum(borderStyleNames).Stored(false);
    c.Property("BorderInner", &P::GetBorderInner, &P::SetBorderInner).Enum(kFrameStyleExNames).Default(fsNone);
    c.Property("BorderOuter", &P::GetBorderOuter, &P::SetBorderOuter).Enum(kFrameStyleExNames).Default(fsRaised);
    c.Property("BorderSides", &P::GetBorderSides, &P::SetBorderSides).Enum(kSideNames).Default(kAllSides);
    c.Property("BorderColor", &P::GetBorderColor, &P::SetBorderColor).Color().Default(gdi::clBtnFace);
    c.Property("BorderHighlight", &P::GetBorderHighlight, &P::SetBorderHighlight)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("BorderShadow", &P::GetBorderShadow, &P::SetBorderShadow).Color().Default(gdi::clBtnShadow);
    c.Property("Ctl3D", &P::GetCtl3D, &P::SetCtl3D).Default(true);
    c.Property("DockSite", &P::GetDockSite, &P::SetDockSite).Default(false);
    c.Property("ParentCtl3D", &P::GetParentCtl3D, &P::SetParentCtl3D).Default(true);
    c.Property("FlatColor", &P::GetFlatColor, &P::SetFlatColor).Color().Default(gdi::clBtnShadow);
    c.Property("FlatColorAdjustment", &P::GetFlatColorAdjustment, &P::SetFlatColorAdjustment).Default(30);
    c.Property("FrameControllerNotifications", &P::GetFrameControllerNotifications,
               &P::SetFrameControllerNotifications)
        .Enum(kFrameControllerPropertyNames)
        .Default(kAllFrameControllerNotifications);
    c.Property("FrameController", &P::GetFrameController, &P::SetFrameController);
    c.Property("GradientColorStyle", &P::GetGradientColorStyle, &P::SetGradientColorStyle)
        .Enum(kGradientColorStyleNames)
        .Default(gcsSystem);
    c.Property("GradientColorStart", &P::GetGradientColorStart, &P::SetGradientColorStart)
        .Color()
        .Default(gdi::clWhite);
    c.Property("GradientColorStop", &P::GetGradientColorStop, &P::SetGradientColorStop)
        .Color()
        .Default(gdi::clBtnFace);
    c.Property("GradientDirection", &P::GetGradientDirection, &P::SetGradientDirection)
        .Enum(kGradientDirectionNames)
        .Default(gdHorizontalEnd);
    c.Property("GridColor", &P::GetGridColor, &P::SetGridColor).Color().Default(gdi::clBtnShadow);
    c.Property("GridStyle", &P::GetGridStyle, &P::SetGridStyle).Enum(kGridStyleNames).Default(gsDots);
    c.Property("GridXSize", &P::GetGridXSize, &P::SetGridXSize).Default(8);
    c.Property("GridYSize", &P::GetGridYSize, &P::SetGridYSize).Default(8);
    c.Property("PaintClientArea", &P::GetPaintClientArea, &P::SetPaintClientArea).Default(true);
    c.Property("TextMargin", &P::GetTextMargin, &P::SetTextMargin).Default(0);
    c.Property("TextMarginVertical", &P::GetTextMarginVertical, &P::SetTextMarginVertical).Default(0);
    c.Property("ShowDockClientCaptions", &P::GetShowDockClientCaptions, &P::SetShowDockClientCaptions)
        .Default(true);
    c.Property("ShowGrid", &P::GetShowGrid, &P::SetShowGrid).Default(false);
    c.Property("Transparent", &P::GetTransparent, &P::SetTransparent).Default(false);
    c.Property("UseDockManager", &P::GetUseDockManager, &P::SetUseDockManager).Default(true);
    c.Property("VisualStyle", &P::GetVisualStyle, &P::SetVisualStyle).Enum(kVisualStyleNames).Default(vsWinXP);
    c.Property("WordWrap", &P::GetWordWrap, &P::SetWordWrap).Default(true);
    c.Event("OnPaint", &P::OnPaint);
    // An inherited event named through P still has the base class's member pointer type, so the
    // cast turns it into a member pointer of P, the class this builder describes.
    c.Event("OnCanResize", static_cast<ui::TCanResizeEvent P::*>(&P::OnCanResize));
    c.Event("OnConstrainedResize", static_cast<ui::TConstrainedResizeEvent P::*>(&P::OnConstrainedResize));
    c.Event("OnContextPopup", static_cast<ui::TContextPopupEvent P::*>(&P::OnContextPopup));
    c.Event("OnDockDrop", static_cast<ui::TDockDropEvent P::*>(&P::OnDockDrop));
    c.Event("OnDockOver", static_cast<ui::TDockOverEvent P::*>(&P::OnDockOver));
    c.Event("OnEndDock", static_cast<ui::TEndDragEvent P::*>(&P::OnEndDock));
    c.Event("OnGetSiteInfo", static_cast<ui::TGetSiteInfoEvent P::*>(&P::OnGetSiteInfo));
    c.Event("OnStartDock", static_cast<ui::TStartDockEvent P::*>(&P::OnStartDock));
    c.Event("OnUnDock", static_cast<ui::TUnDockEvent P::*>(&P::OnUnDock));
    // The handlers bound here pass their message on with Inherited, except for the erase message
    // when a transparent panel has painted the background itself.
    c.Message(ui::win::CM_ENABLEDCHANGED, &P::CMEnabledChanged);
    c.Message(ui::win::WM_WINDOWPOSCHANGED, &P::WMWindowPosChanged);
    c.Message(ui::win::WM_ERASEBKGND, &P::WMEraseBkgnd);
    c.Message(ui::win::WM_THEMECHANGED, &P::WMThemeChanged);
}

void TQzCustomPanel::DefineProperties(ui::TFiler& filer) {
    ui::TCustomPanel::DefineProperties(filer);
    // Obsolete properties of older forms: read, never written.
    filer.DefineProperty("FrameSides", [](ui::TReader& r) { TQzOldPropReader::SkipOldSet(r); }, nullptr, false);
    filer.DefineProperty("ThemeAware", [](ui::TReader& r) { TQzOldPropReader::SkipOldBoolean(r); }, nullptr, false);
    filer.DefineProperty(
        "UseGradients",
        [this](ui::TReader& r) {
            // The value is read in either case. True turns into the gradient visual style, while
            // false leaves the style as it is and does not force another one.
            if (r.ReadBoolean()) SetVisualStyle(vsGradient);
        },
        nullptr, false);
}

// ---- geometry -----------------------------------------------------------------------------------------------
TRect TQzCustomPanel::GetOuterRect() { return {0, 0, GetWidth(), GetHeight()}; }

TPoint TQzCustomPanel::GetCursorClientPos() {
    TPoint p;
    ui::win::GetCursorPos(p);
    return ScreenToClient(p);
}

// How far the strips in WMWindowPosChanged reach inward past the frames, across and down.
TPoint TQzCustomPanel::GetInvalidationMargin() { return {1, 1}; }

// Takes the border width off all four sides, but the frames only off the sides in BorderSides.
// With fsFlat outside, a two-pixel frame inside and all sides on, 100 by 50 becomes 3, 3, 97, 47.
// The result is not clamped, so a very small panel can yield a right edge left of its left edge.
TRect TQzCustomPanel::ShrinkForBorders(TRect r, bool includeBorderWidth) {
    if (includeBorderWidth) {
        const int b = GetBorderWidth();
        r = {r.left + b, r.top + b, r.right - b, r.bottom - b};
    }
    // These widths have to agree with what the frames cover when painted, otherwise children
    // overlap a frame or leave a gap. A style not named here counts as two pixels.
    auto width = [this](TFrameStyleEx s) {
        if (s == fsNone) return 0;
        if (s == fsFlat) return 1;
        if (s == fsStatus || s == fsPopup) return GetBevelWidth();
        return 2;
    };
    for (TFrameStyleEx s : {borderOuter_, borderInner_}) {
        const int n = width(s);
        if (borderSides_.Contains(sdLeft)) r.left += n;
        if (borderSides_.Contains(sdTop)) r.top += n;
        if (borderSides_.Contains(sdRight)) r.right -= n;
        if (borderSides_.Contains(sdBottom)) r.bottom -= n;
    }
    return r;
}

// The frames come off either here or in AdjustClientRect, depending on DockSite, never in both.
// Changing one condition without the other would subtract them twice or not at all.
TRect TQzCustomPanel::GetClientRect() {
    TRect r = ui::TCustomPanel::GetClientRect();
    if (!GetDockSite()) r = ShrinkForBorders(r, false);
    return r;
}

void TQzCustomPanel::AdjustClientRect(TRect& r) {
    ui::TCustomPanel::AdjustClientRect(r);
    if (GetDockSite()) r = ShrinkForBorders(r, false);
}

void TQzCustomPanel::SetBounds(int left, int top, int width, int height) {
    // Not while a form is read: the place read stands, and a size that settles only later (a toolbar's
    // automatic size before its AutoResize is read) would move it; aligning places the panel after loading.
    if (!(ComponentState() & ui::csLoading)) {
        // Keeps the far edge in place when the size changes: a bottom-aligned panel at top 100
        // with height 50 that grows to 80 moves to top 70, so its lower edge stays at 150. The top
        // passed in is ignored in that case. Right alignment does the same with left and width.
        if (GetAlign() == ui::alBottom && height != GetHeight()) top = GetTop() + GetHeight() - height;
        if (GetAlign() == ui::alRight && width != GetWidth()) left = GetLeft() + GetWidth() - width;
    }
    ui::TCustomPanel::SetBounds(left, top, width, height);
}

// Only the custom style uses the panel's own start and stop colours; any other style looks up the
// pair of its scheme.
void TQzCustomPanel::GetGradientColors(TColor& start, TColor& stop) {
    if (gradientColorStyle_ == gcsCustom) {
        start = gradientColorStart_;
        stop = gradientColorStop_;
    } else {
        GetSchemeGradientColors(gradientColorStyle_, start, stop);
    }
}

// A scheme's frame colour is final, so it comes with an adjustment of 0. The panel's own flat
// colour is given together with the lightness shift to be applied to it.
void TQzCustomPanel::GetFlatColors(TColor& color, int& adjustment) {
    if (visualStyle_ == vsGradient && gradientColorStyle_ != gcsCustom) {
        color = GetSchemeFrameColor(gradientColorStyle_);
        adjustment = 0;
    } else {
        color = flatColor_;
        adjustment = flatColorAdjustment_;
    }
}

// ---- painting ------------------------------------------------------------------------------------------------
void TQzCustomPanel::Paint() {
    ui::TCanvas& c = *Canvas();
    TColor fc;
    int fa;
    GetFlatColors(fc, fa);
    // Without a parent the panel's own colour stands in, so the borders always have a surrounding
    // colour to work with.
    const TColor parentColor = GetParent() != nullptr ? GetParent()->GetColor() : GetColor();
    // The result is the area left inside all borders; face, grid and caption are laid out in it,
    // so the borders have to come first.
    TRect r = PaintPanelBorders(c, GetOuterRect(), borderOuter_, borderInner_, GetBorderWidth(), borderSides_,
                                GetBevelWidth(), borderColor_, borderHighlight_, borderShadow_, fc, fa, GetColor(),
                                parentColor, transparent_, false);
    if (!transparent_ && paintClientArea_) {
        // True when the innermost edge is a rounded frame: either the inner frame itself, or the
        // outer one with no inner frame and no border width in between.
        const bool rounded =
            (borderOuter_ == fsFlatRounded && borderInner_ == fsNone && GetBorderWidth() == 0) ||
            borderInner_ == fsFlatRounded;
        TRect f = r;
        // The face grows by one pixel on each side that has a frame, to reach into the space the
        // rounded corners leave. Sides without a frame stay put.
        if (rounded) {
            if (borderSides_.Contains(sdLeft)) --f.left;
            if (borderSides_.Contains(sdTop)) --f.top;
            if (borderSides_.Contains(sdRight)) ++f.right;
            if (borderSides_.Contains(sdBottom)) ++f.bottom;
        }
        if (visualStyle_ == vsGradient) {
            TColor start, stop;
            GetGradientColors(start, stop);
            PaintGradientRect(c, f, gradientDirection_, start, stop, 1);
        } else {
            c.GetBrush()->SetColor(GetColor());
            c.FillRect(f);
        }
        if (rounded) {
            // The grown face has covered the rounding, so a single pixel in the frame's colour
            // goes back at each corner. This is done only where both adjoining sides are drawn.
            // Right and bottom lie outside the rectangle, hence the minus one.
            const TColor corner = ShiftLightness(fc, fa);
            const bool left = borderSides_.Contains(sdLeft), top = borderSides_.Contains(sdTop),
                       right = borderSides_.Contains(sdRight), bottom = borderSides_.Contains(sdBottom);
            if (left && top) c.SetPixel(f.left, f.top, corner);
            if (top && right) c.SetPixel(f.right - 1, f.top, corner);
            if (right && bottom) c.SetPixel(f.right - 1, f.bottom - 1, corner);
            if (left && bottom) c.SetPixel(f.left, f.bottom - 1, corner);
        }
    }
    // The grid goes over the face and under the caption, and it is drawn even when the client area
    // is not filled.
    if (showGrid_) DrawGrid(r);
    c.GetBrush()->SetStyle(ui::bsClear);
    DrawCaption(r);
    c.GetBrush()->SetStyle(ui::bsSolid);
    // Runs last, so a handler draws over everything above and finds the brush solid again.
    if (OnPaint) OnPaint(this);
}

void TQzCustomPanel::DrawCaption(TRect r) {
    const std::string caption = GetCaption();
    if (caption.empty()) return;
    ui::TCanvas& c = *Canvas();
    c.SetFont(GetFont());
    // The margins apply to both opposite sides, so a text margin of 5 narrows the line length by
    // 10.
    r = {r.left + textMargin_, r.top + textMarginVertical_, r.right - textMargin_, r.bottom - textMarginVertical_};
    unsigned format = gdi::DT_EXPANDTABS | gdi::DT_VCENTER | ui::AlignmentFormat(GetAlignment());
    if (wordWrap_) format |= gdi::DT_WORDBREAK;
    // DT_CALCRECT draws nothing and rewrites the rectangle it is given, so a copy is measured and
    // r keeps its full width for the alignment.
    TRect calc = r;
    const int h = c.DrawText(caption, calc, format | gdi::DT_CALCRECT);
    // DT_VCENTER works only for single-line text, so the vertical place is worked out from the
    // measured height. In an area from 0 to 100 a text 20 high gets 0 to 20 at the top and 40 to
    // 60 in the centre; at the bottom it starts at 79, one pixel higher than it needs. The min and
    // max calls keep those edges inside the area.
    switch (alignmentVertical_) {
    case avTop: r.bottom = std::min(r.bottom, r.top + h); break;
    case avCenter:
        r.top = (r.top + r.bottom - h) / 2;
        r.bottom = std::min(r.bottom, r.top + h);
        break;
    case avBottom: r.top = std::max(r.top, r.bottom - h - 1); break;
    }
    c.GetBrush()->SetStyle(ui::bsClear);
    if (!GetEnabled()) c.GetFont()->SetColor(gdi::clGrayText);
    c.DrawText(caption, r, format);
}

void TQzCustomPanel::DrawGrid(TRect r) {
    ui::TCanvas& c = *Canvas();
    const int gx = gridXSize_, gy = gridYSize_;
    // A grid size of 0 yields no columns or rows, which also avoids a division by zero.
    const int nx = gx != 0 ? r.Width() / gx : 0, ny = gy != 0 ? r.Height() / gy : 0;
    c.GetPen()->SetColor(gridColor_);
    if (gridStyle_ == gsDots) {
        // Counting starts at 1 and ends on the last pixel of each full cell: a width of 20 with a
        // step of 8 gives two columns, at offsets 7 and 15.
        for (int i = 1; i <= nx; ++i)
            for (int j = 1; j <= ny; ++j) c.SetPixel(r.left + i * gx - 1, r.top + j * gy - 1, gridColor_);
        return;
    }
    // Any style left at this point other than solid lines is drawn dotted, on every second pixel
    // starting one in from the edge.
    const bool solid = gridStyle_ == gsSolidLines;
    for (int i = 1; i <= nx; ++i) {
        const int x = r.left + i * gx - 1;
        if (solid) {
            c.MoveTo(x, r.top);
            c.LineTo(x, r.bottom);
        } else {
            for (int y = r.top + 1; y < r.bottom; y += 2) c.SetPixel(x, y, gridColor_);
        }
    }
    for (int j = 1; j <= ny; ++j) {
        const int y = r.top + j * gy - 1;
        if (solid) {
            c.MoveTo(r.left, y);
            c.LineTo(r.right, y);
        } else {
            for (int x = r.left + 1; x < r.right; x += 2) c.SetPixel(x, y, gridColor_);
        }
    }
}

void TQzCustomPanel::InvalidateRect(const TRect& r) {
    // Without a window there is nothing on screen to refresh, and the handle is not asked for. The
    // last argument has the background erased too.
    if (HandleAllocated()) ui::win::InvalidateRect(Handle(), &r, true);
}

// ---- messages --------------------------------------------------------------------------------------------------
void TQzCustomPanel::WMEraseBkgnd(TMessage& m) {
    // A result of 1 tells Windows that the background is done, so it does not erase over the
    // parent's picture just painted. A transparent panel that does not paint its client area takes
    // the inherited way.
    if (transparent_ && paintClientArea_) {
        PaintParentBackgroundDC(*this, static_cast<gdi::HDC>(m.WParam), true);
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TQzCustomPanel::WMWindowPosChanged(TMessage& m) {
    const auto* wp = reinterpret_cast<const ui::win::WINDOWPOS*>(m.LParam);
    // A move without a size change leaves the panel's picture valid, so nothing is invalidated and
    // the remembered size stays.
    if (wp != nullptr && !(wp->flags & ui::win::SWP_NOSIZE)) {
        // A caption may be centred or wrapped, so a new size can shift all of it and strips would
        // not be enough.
        if (GetFullRepaint() || !GetCaption().empty()) {
            Invalidate();
        } else {
            // Only the strips the frames move over, computed with the size the panel had.
            const TRect inner = ShrinkForBorders({0, 0, placedWidth_, placedHeight_}, true);
            const TPoint margin = GetInvalidationMargin();
            // The larger of old and new size makes a strip cover the frame's former place as well
            // as its new one. Growing from 100 to 120 with a two-pixel frame and a margin of 1
            // repaints from 97 to 120; shrinking back starts from the larger old size, at 117.
            const int w = std::max(placedWidth_, wp->cx), h = std::max(placedHeight_, wp->cy);
            if (wp->cx != placedWidth_) InvalidateRect({inner.right - margin.x, 0, w, h});
            if (wp->cy != placedHeight_) InvalidateRect({0, inner.bottom - margin.y, w, h});
        }
        // Updated only after the strips are computed, since they need the previous size; the next
        // resize starts from these values.
        placedWidth_ = wp->cx;
        placedHeight_ = wp->cy;
    }
    Inherited(m);
}

// The scheme is detected again after the inherited handling, as the one recorded before may no
// longer match the theme now in use.
void TQzCustomPanel::WMThemeChanged(TMessage& m) {
    Inherited(m);
    SetCurrentXPScheme(DetectXPColorScheme());
}

void TQzCustomPanel::CMEnabledChanged(TMessage& m) {
    Inherited(m);
    Repaint();
    if (!GetEnabled()) {
        // Withdraws the requests made for the previous list before it is dropped, so that they do
        // not outlive the entries they were made for.
        for (const auto& [child, enabled] : enabledList_) RemoveFreeNotification(child);
        enabledList_.clear();
        for (int i = 0; i < ControlCount(); ++i) {
            ui::TControl* child = Controls(i);
            // The state is recorded for all children before the loop below disables any of them;
            // recording and disabling in one pass could store states already changed by a
            // sibling's handler.
            enabledList_.emplace_back(child, child->GetEnabled());
            // A child freed while the panel is disabled leaves the list (see Notification).
            FreeNotification(child);
        }
        // Walks a copy, because disabling a child can run code that frees one, and Notification
        // then erases from the list itself, which would invalidate the iterators.
        for (const auto& entry : std::vector(enabledList_)) entry.first->SetEnabled(false);
    } else {
        for (int i = 0; i < ControlCount(); ++i) {
            ui::TControl* child = Controls(i);
            // A child that was already disabled before the panel stays disabled. With A enabled
            // and B disabled beforehand, only A comes back; a child C added in the meantime is not
            // in the list and is enabled.
            auto it = std::find_if(enabledList_.begin(), enabledList_.end(),
                                   [child](const auto& e) { return e.first == child; });
            if (it == enabledList_.end() || it->second) child->SetEnabled(true);
        }
    }
}

// Drops the pointers to a component that is going away. The controller is not unlinked here, only
// forgotten, and other operations change nothing.
void TQzCustomPanel::Notification(ui::TComponent* component, ui::TOperation operation) {
    ui::TCustomPanel::Notification(component, operation);
    if (operation != ui::opRemove) return;
    if (component == frameController_) frameController_ = nullptr;
    std::erase_if(enabledList_, [component](const auto& e) { return e.first == component; });
}

// ---- frame controller ------------------------------------------------------------------------------------------
void TQzCustomPanel::SetFrameController(TQzFrameController* v) {
    if (frameController_ == v) return;
    // The old controller is released while the field still points to it: first its link to the
    // panel, then the free notification.
    if (frameController_ != nullptr) {
        frameController_->Unlink(this);
        RemoveFreeNotification(frameController_);
    }
    // Set before Link, so whatever Link calls on this panel already finds the new controller. The
    // free notification lets Notification clear the pointer if the controller is destroyed first.
    frameController_ = v;
    if (v != nullptr) {
        v->Link(this);
        FreeNotification(v);
    }
}

// Copies only the properties selected in the notifications, and only while the controller's frame
// is visible. Style, sides and frame colours go straight into the fields, past the setters, so one
// repaint at the end serves them all.
void TQzCustomPanel::ApplyFrameController() {
    if (frameController_ == nullptr || !frameController_->GetFrameVisible()) return;
    const TQzFrameControllerNotifications n = notifications_;
    if (n.Contains(fcpFrameStyle)) borderOuter_ = frameController_->GetFrameStyle();
    if (n.Contains(fcpFrameSides)) borderSides_ = frameController_->GetFrameSides();
    if (n.Contains(fcpFrameColor)) {
        flatColor_ = frameController_->GetFrameColor();
        // The controller's colour is meant to appear as given, so the lightness shift is switched
        // off.
        flatColorAdjustment_ = 0;
    }
    if (n.Contains(fcpColor)) SetColor(frameController_->GetColor());
    if (n.Contains(fcpParentColor)) SetParentColor(frameController_->GetParentColor());
    // Comes after both colour calls on purpose: taking over the parent colour may change the
    // panel's colour again, and the two border shades must derive from the one that finally holds.
    if (n.Contains(fcpColor)) {
        borderHighlight_ = LightenColor(GetColor(), 100);
        borderShadow_ = DarkenColor(GetColor(), 50);
    }
    Invalidate();
}

// ---- write accessors --------------------------------------------------------------------------------------------
void TQzCustomPanel::Changed(bool realign) {
    // Needed when the frames change width, since the children are placed inside them.
    if (realign) Realign();
    Invalidate();
}

// Generates setters that do nothing for an equal value, which saves needless repaints. The last
// argument is true only for the inner border, outer border and sides, the fields ShrinkForBorders
// reads; a new property that alters that measure must pass true as well.
#define KIT_PANEL_SETTER(Name, Type, field, realign) \
    void TQzCustomPanel::Set##Name(Type v) {           \
        if (field == v) return;                        \
        field = v;                                     \
        Changed(realign);                              \
    }
KIT_PANEL_SETTER(AlignmentVertical, TAlignmentVertical, alignmentVertical_, false)
KIT_PANEL_SETTER(BorderColor, TColor, borderColor_, false)
KIT_PANEL_SETTER(BorderInner, TFrameStyleEx, borderInner_, true)
KIT_PANEL_SETTER(BorderOuter, TFrameStyleEx, borderOuter_, true)
KIT_PANEL_SETTER(BorderSides, TSides, borderSides_, true)
KIT_PANEL_SETTER(BorderHighlight, TColor, borderHighlight_, false)
KIT_PANEL_SETTER(BorderShadow, TColor, borderShadow_, false)
KIT_PANEL_SETTER(FlatColor, TColor, flatColor_, false)
KIT_PANEL_SETTER(FlatColorAdjustment, int, flatColorAdjustment_, false)
KIT_PANEL_SETTER(GradientColorStyle, TQzGradientColorStyle, gradientColorStyle_, false)
KIT_PANEL_SETTER(GridColor, TColor, gridColor_, false)
KIT_PANEL_SETTER(GridStyle, TQzGridStyle, gridStyle_, false)
KIT_PANEL_SETTER(GridXSize, std::uint16_t, gridXSize_, false)
KIT_PANEL_SETTER(GridYSize, std::uint16_t, gridYSize_, false)
KIT_PANEL_SETTER(PaintClientArea, bool, paintClientArea_, false)
KIT_PANEL_SETTER(ShowGrid, bool, showGrid_, false)
KIT_PANEL_SETTER(TextMargin, int, textMargin_, false)
KIT_PANEL_SETTER(TextMarginVertical, int, textMarginVertical_, false)
KIT_PANEL_SETTER(WordWrap, bool, wordWrap_, false)
KIT_PANEL_SETTER(VisualStyle, TQzVisualStyle, visualStyle_, false)
#undef KIT_PANEL_SETTER

void TQzCustomPanel::SetGradientColorStart(TColor v) {
    // The gradient setters are written out because transparent children show the panel's face
    // through themselves and have to be repainted along with it.
    if (gradientColorStart_ == v) return;
    gradientColorStart_ = v;
    Invalidate();
    InvalidateTransparentChildren(*this);
}

void TQzCustomPanel::SetGradientColorStop(TColor v) {
    if (gradientColorStop_ == v) return;
    gradientColorStop_ = v;
    Invalidate();
    InvalidateTransparentChildren(*this);
}

void TQzCustomPanel::SetGradientDirection(TGradientDirection v) {
    if (gradientDirection_ == v) return;
    gradientDirection_ = v;
    Invalidate();
    InvalidateTransparentChildren(*this);
}

void TQzCustomPanel::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    // csOpaque promises that the panel covers its whole area, so that nothing behind it needs
    // painting; a transparent panel cannot keep that promise.
    if (v) controlStyle_.Exclude(ui::csOpaque);
    else controlStyle_.Include(ui::csOpaque);
    Invalidate();
    // The children are repainted too, as the background seen behind or through them has changed.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

}  // namespace kit
