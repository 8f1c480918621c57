// TQzControlButton: see control_button.h.
#include "kit/buttons/control_button.h"

#include "kit/graphics/colors.h"
#include "kit/graphics/frames.h"
#include "kit/services/themes.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/base/exceptions.h"
#include "platform/ui/controls/forms.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {
// Theme parts and states of the elements the faces use.
constexpr int SBP_THUMBBTNHORZ = 2;
constexpr int SPNP_UP = 1, SPNP_DOWN = 2, SPNP_UPHORZ = 3, SPNP_DOWNHORZ = 4;
constexpr int CP_DROPDOWNBUTTON_PART = 1;
const std::string kThemeScrollBar = "SCROLLBAR";
const std::string kThemeSpin = "SPIN";

// A negative d grows the rectangle, as PaintDropDownFace does under themes.
TRect Deflated(TRect r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

void Fill(TCanvas& canvas, const TRect& r, TColor color) {
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.GetBrush()->SetColor(color);
    canvas.FillRect(r);
}
}  // namespace

TQzControlButton::TQzControlButton(TComponent* owner)
    : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>()) {
    // Capturing the mouse brings the release to this control even when it happens outside, and
    // TimerTick repeats clicks only while the capture is held.
    controlStyle_ = TControlStyle{csCaptureMouse};
    SetBounds(0, 0, 17, 21);
    InitColor(gdi::clBtnFace);
    SetDragMode(dmManual);
    glyph_->OnChange = TNotifyEvent::Of(this, &TQzControlButton::GlyphChanged);
}

TQzControlButton::~TQzControlButton() = default;

void TQzControlButton::Describe(ClassBuilder<TQzControlButton>& c) {
    c.Property("Action", &TQzControlButton::GetAction, &TQzControlButton::SetAction);
    c.Property("Caption", &TQzControlButton::GetCaption, &TQzControlButton::SetCaption);
    c.Property("Flat", &TQzControlButton::GetFlat, &TQzControlButton::SetFlat).Default(false);
    c.Property("Glyph", &TQzControlButton::GetGlyph, &TQzControlButton::SetGlyph);
    c.Property("NumGlyphs", &TQzControlButton::GetNumGlyphs, &TQzControlButton::SetNumGlyphs).Default(1);
    c.Property("Delay", &TQzControlButton::GetDelay, &TQzControlButton::SetDelay).Default(100);
    c.Property("InitialDelay", &TQzControlButton::GetInitialDelay, &TQzControlButton::SetInitialDelay).Default(400);
    c.Property("RepeatClicks", &TQzControlButton::GetRepeatClicks, &TQzControlButton::SetRepeatClicks).Default(false);
    c.Property("Style", &TQzControlButton::GetStyle, &TQzControlButton::SetStyle)
        .Enum(kControlButtonStyleNames)
        .Default(cbsNone);
    c.Message(CM_MOUSEENTER, &TQzControlButton::CMMouseEnter);
    c.Message(CM_MOUSELEAVE, &TQzControlButton::CMMouseLeave);
}

void TQzControlButton::SetFlat(bool v) {
    if (flat_ == v) return;
    flat_ = v;
    Repaint();
}

// Assigns into the owned bitmap and keeps the object, so the OnChange handler from the constructor
// stays attached. GlyphChanged may reset NumGlyphs, so a caller with its own count sets it after
// the glyph.
void TQzControlButton::SetGlyph(TBitmap* v) { glyph_->Assign(v); }

void TQzControlButton::SetNumGlyphs(int v) {
    // TNumGlyphs is 1..4.
    if (v < 1 || v > 4) throw plat::ERangeError("NumGlyphs must lie in 1..4");
    if (numGlyphs_ == v) return;
    numGlyphs_ = v;
    Invalidate();
}

void TQzControlButton::SetStyle(TQzControlButtonStyle v) {
    if (style_ == v) return;
    style_ = v;
    Invalidate();
}

// Guesses the number of cells from a strip of square images: 64 x 16 gives 4, while 80 x 16 would
// give 5 and falls back to 1. A width that is no multiple of the height, such as 20 x 16, keeps
// the current count. The height test also guards the modulo against an empty bitmap.
void TQzControlButton::GlyphChanged(TObject*) {
    const int w = glyph_->GetWidth(), h = glyph_->GetHeight();
    if (h != 0 && w % h == 0) {
        const int n = w / h;
        numGlyphs_ = n >= 1 && n <= 4 ? n : 1;
    }
    Invalidate();
}

// A held button stays active when the pointer slides off it; hovering counts only while it is
// enabled.
bool TQzControlButton::Active() const { return down_ || (mouseInControl_ && GetEnabled()); }

gdi::SIZE TQzControlButton::GlyphCellSize() const {
    // SetNumGlyphs and GlyphChanged both keep the divisor within 1 to 4. Division drops any
    // remainder, so a 50-pixel strip of 4 cells has cells 12 wide.
    return {glyph_->GetWidth() / numGlyphs_, glyph_->GetHeight()};
}

// ---- mouse and repeat ---------------------------------------------------------------------------------

void TQzControlButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    if (!down_) {
        down_ = true;
        Invalidate();
    }
    // Tells MouseUp that the press began on this button, so a release without one does not click.
    tracking_ = true;
    if (repeatClicks_) {
        // The timer is created at the first repeating press and reused afterwards. It stays
        // disabled until its handler and interval are set.
        if (timer_ == nullptr) {
            timer_ = NewComponent<TTimer>(this);
            timer_->SetEnabled(false);
            timer_->OnTimer = TNotifyEvent::Of(this, &TQzControlButton::TimerTick);
        }
        // The first wait is the longer one and TimerTick then switches to delay_: with 400 and
        // 100, clicks come about 400, 500 and 600 ms after the press.
        timer_->SetInterval(initialDelay_);
        timer_->SetEnabled(true);
    }
}

void TQzControlButton::TimerTick(TObject*) {
    // Replaces the initial delay that MouseDown set.
    timer_->SetInterval(delay_);
    // The button keeps repeating while it holds the capture, wherever the pointer is.
    const bool captured = GetParent() != nullptr && GetParent()->HandleAllocated() &&
                          win::GetCapture() == GetParent()->Handle();
    // A graphic control has no window of its own, so the capture is looked for on the parent's
    // handle. Ticks without it are ignored, and MouseUp stops the timer.
    if (!down_ || !captured) return;
    try {
        Click();
    } catch (...) {
        // Stops the repeat before passing the exception on; otherwise a failing click handler
        // would raise it again at every interval.
        timer_->SetEnabled(false);
        throw;
    }
}

void TQzControlButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (tracking_) {
        // The state is cleared and repainted before Click, so the button already looks released
        // while the handler runs, however long that takes.
        tracking_ = false;
        down_ = false;
        mouseInControl_ = false;
        Repaint();
        // Releasing outside the button cancels the click. Coordinates count from zero, so a width
        // of 17 accepts x from 0 to 16.
        if (x >= 0 && x <= GetClientWidth() - 1 && y >= 0 && y <= GetClientHeight() - 1) Click();
        // The hover look follows the pointer again.
        if ((flat_ || Themes().ThemesEnabled()) && GetEnabled()) {
            // mouseInControl_ was cleared above, so the matching message is sent by hand to set it
            // right. This goes through the normal handlers and therefore also raises OnMouseEnter
            // or OnMouseLeave.
            if (FindDragTarget(Mouse().GetCursorPos(), false) == this) Perform(CM_MOUSEENTER);
            else Perform(CM_MOUSELEAVE);
        }
    }
    // The timer may still tick while Click runs a modal loop, but down_ is already false and
    // TimerTick ignores it.
    if (timer_ != nullptr) timer_->SetEnabled(false);
}

void TQzControlButton::CMMouseEnter(TMessage& m) {
    // Set before the inherited call, so an OnMouseEnter handler already sees the new state.
    mouseInControl_ = true;
    Inherited(m);  // OnMouseEnter
    // The classic raised frame looks the same with or without the pointer, so only flat and themed
    // buttons repaint.
    if (flat_ || Themes().ThemesEnabled()) Repaint();
}

void TQzControlButton::CMMouseLeave(TMessage& m) {
    mouseInControl_ = false;
    Inherited(m);  // OnMouseLeave
    if (flat_ || Themes().ThemesEnabled()) Repaint();
}

// ---- painting -----------------------------------------------------------------------------------------

void TQzControlButton::Paint() {
    TRect r = GetClientRect();
    switch (style_) {
        case cbsNone: {
            // The face must be painted before the glyph, because PaintGlyphCell reads the canvas
            // back as its background.
            PaintGlyphFace(r);
            if (glyph_->Empty()) break;
            r = Deflated(r, 1);
            gdi::SIZE cell = GlyphCellSize();
            TRect g = CenteredBounds(r, cell.cx, cell.cy);
            // A pressed glyph moves one pixel right, and also one down when themes are off.
            if (down_) {
                const int dy = Themes().ThemesEnabled() ? 0 : 1;
                g = {g.left + 1, g.top + dy, g.right + 1, g.bottom + dy};
            }
            // Cell 0 is the normal picture, 1 the disabled one and 2 the pressed one. With only
            // two cells, a pressed button keeps cell 0.
            int index = 0;
            if (numGlyphs_ > 2 && down_) index = 2;
            else if (numGlyphs_ >= 2 && !GetEnabled()) index = 1;
            PaintGlyphCell(g, index);
            break;
        }
        case cbsLeft:
        case cbsUp:
        case cbsRight:
        case cbsDown: PaintArrowFace(r); break;
        case cbsDropDown: PaintDropDownFace(r); break;
    }
}

void TQzControlButton::PaintGlyphCell(const TRect& r, int index) {
    TCanvas& canvas = *Canvas();
    gdi::SIZE cell = GlyphCellSize();
    // What lies under the glyph goes into a bitmap, the cell is laid over it leaving out the glyph's
    // transparent colour, and the bitmap is drawn back in one step.
    TBitmap under;
    under.SetSize(cell.cx, cell.cy);
    under.Canvas()->CopyRect({0, 0, cell.cx, cell.cy}, &canvas, r);
    // Cells lie side by side: with 16-pixel cells, index 2 takes columns 32 up to 48.
    TRect source{index * cell.cx, 0, (index + 1) * cell.cx, cell.cy};
    StretchBitmapTransparent(*under.Canvas(), *glyph_, {0, 0, cell.cx, cell.cy}, glyph_->GetTransparentColor(),
                             source);
    canvas.Draw(r.left, r.top, &under);
}

// Pressed is tested first, then hot, normal and disabled, giving 3, 2, 1 and 4.
int TQzControlButton::ThemeState() const { return down_ ? 3 : Active() ? 2 : GetEnabled() ? 1 : 4; }

// Returns the area left inside the frame. An idle flat button has no frame and gets r back
// unchanged; a classic one swaps its raised frame for a plain shadow outline while held.
TRect TQzControlButton::PaintClassicFrame(TCanvas& canvas, TRect r, TFrameStyleEx raised) const {
    if (flat_) return Active() ? PaintStyleFrame(canvas, r, down_ ? fsStatus : fsPopup) : r;
    return down_ ? PaintOutline(canvas, r, gdi::clBtnShadow) : PaintStyleFrame(canvas, r, raised);
}

void TQzControlButton::PaintGlyphFace(TRect& r) {
    TCanvas& canvas = *Canvas();
    const bool active = Active();
    if (Themes().ThemesEnabled()) {
        if (flat_ && !active) {
            Fill(canvas, r, GetColor());
            return;
        }
        // Drawn over a larger rectangle so that the element's own border falls outside the button.
        TBitmap bitmap;
        bitmap.SetSize(r.Width(), r.Height());
        // For a 17 x 21 button this is (-1, -2, 19, 23), and the edges of the bitmap cut off the
        // overhang.
        TRect grown{-1, -2, r.Width() + 2, r.Height() + 2};
        Themes().DrawThemeBackground(bitmap.Canvas()->GetHandle(), kThemeScrollBar, SBP_THUMBBTNHORZ, ThemeState(), grown);
        canvas.Draw(r.left, r.top, &bitmap);
        r = Deflated(r, 2);
        return;
    }
    r = PaintClassicFrame(canvas, r, fsRaised);
    Fill(canvas, r, flat_ ? GetColor() : gdi::clBtnFace);
}

void TQzControlButton::PaintArrowFace(TRect& r) {
    TCanvas& canvas = *Canvas();
    const bool active = Active();
    // PaintDirectionGlyph's directions: 0 up, 1 down, 2 left, 3 right.
    const int direction = style_ == cbsUp ? 0 : style_ == cbsDown ? 1 : style_ == cbsLeft ? 2 : 3;
    if (Themes().ThemesEnabled()) {
        if (flat_ && !active) {
            Fill(canvas, r, GetColor());
            // The themed spin parts below bring their own arrow, but an idle flat button is only a
            // plain fill, so its arrow is drawn here.
            PaintDirectionGlyph(canvas, r, 1, direction, GetEnabled());
            return;
        }
        const int part = style_ == cbsLeft ? SPNP_DOWNHORZ : style_ == cbsUp ? SPNP_UP : style_ == cbsRight ? SPNP_UPHORZ : SPNP_DOWN;
        Themes().DrawThemeBackground(canvas.GetHandle(), kThemeSpin, part, ThemeState(), r);
        r = Deflated(r, 2);
        return;
    }
    r = PaintClassicFrame(canvas, r, fsButtonUp);
    Fill(canvas, r, GetColor());
    PaintDirectionGlyph(canvas, r, 0, direction, GetEnabled());
}

void TQzControlButton::PaintDropDownFace(TRect& r) {
    TCanvas& canvas = *Canvas();
    const bool active = Active();
    if (Themes().ThemesEnabled()) {
        // Grows the rectangle one pixel past the client area on each side, so the outermost pixels
        // of the themed element are clipped away: 17 x 21 becomes (-1, -1, 18, 22).
        r = Deflated(r, -1);
        if (flat_ && !active) {
            Fill(canvas, r, GetColor());
            PaintDropDownGlyph(canvas, r, 1, GetEnabled());
        } else {
            Themes().DrawThemeBackground(canvas.GetHandle(), kThemeComboBox, CP_DROPDOWNBUTTON_PART, ThemeState(), r);
        }
        r = Deflated(r, 2);
        return;
    }
    // The frame comes first because it returns the interior that the fill and the arrow then use.
    r = PaintClassicFrame(canvas, r, fsButtonUp);
    Fill(canvas, r, flat_ ? GetColor() : gdi::clBtnFace);
    PaintDropDownGlyph(canvas, r, 0, GetEnabled());
}

}  // namespace kit
