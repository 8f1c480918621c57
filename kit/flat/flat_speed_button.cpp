// The flat speed button: see flat_speed_button.h.
#include "kit/flat/flat_speed_button.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/imagelist.h"

namespace kit::flat {

using namespace ui;
using namespace ui::win;

// The hover timer all flat speed buttons share: it exists from the first button's creation to the last
// one's destruction, and ends the hover of the button it watches once the cursor is elsewhere.
struct HoverTimer {
    // Counts the live buttons: the constructor raises it, the destructor lowers it, and at zero
    // the timer is stopped for good.
    static inline int instances = 0;
    // Not owned. A button's destructor clears it when it points to that button, so Tick does not
    // call into a destroyed one.
    static inline TFlatSpeedButton* watched = nullptr;
    // The id that SetTimer hands out for a timer without a window; 0 means that no timer is
    // running.
    static inline UINT_PTR id = 0;

    static void Start() {
        // Stopping first keeps at most one timer alive. A second SetTimer would overwrite the id,
        // and the earlier timer could no longer be killed.
        Stop();
        if (win::Initialized()) id = SetTimer(0, 0, 100, &Tick);
    }
    // Leaves watched as it is; a caller that is finished with the button clears that itself.
    static void Stop() {
        if (id != 0 && win::Initialized()) KillTimer(0, id);
        id = 0;
    }
    static void Tick(HWND, UINT, UINT_PTR, DWORD) {
        TFlatSpeedButton* button = watched;
        if (button == nullptr) {
            Stop();
            return;
        }
        // A button being pressed keeps its hover even with the cursor off it, since MouseUp
        // settles the matter on release. Otherwise the hover ends at the first tick, at most about
        // 100 ms after the cursor has left.
        if (FindDragTarget(Mouse().GetCursorPos(), true) != button && !button->dragging_) {
            Stop();
            button->EndHover();
        }
    }
};

namespace {
// The right and bottom edges are outside: at a width of 25, x may be 0 to 24. Negative values do
// occur, because a captured mouse goes on reporting positions beyond the button.
bool Inside(TControl& c, int x, int y) { return x >= 0 && y >= 0 && x < c.GetWidth() && y < c.GetHeight(); }
}  // namespace

TFlatSpeedButton::TFlatSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TBitmap>()) {
    ++HoverTimer::instances;
    SetBounds(0, 0, 25, 25);
    // Mouse capture keeps the moves and the release coming after the pointer has left the button;
    // MouseMove and MouseUp rely on this to tell a click from a press that was dragged away.
    controlStyle_ = TControlStyle{csCaptureMouse, csDoubleClicks};
    InitColor(TColor(0xE1EAEB));
    SetParentFont(true);
    SetParentColor(true);
}

void TFlatSpeedButton::ActionChange(TObject* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    // A glyph that is already there wins, even one taken earlier from an action, so a later change
    // of the action's image index does not replace it.
    if (action == nullptr || !glyph_->Empty()) return;
    TActionList* list = action->GetActionList();
    TCustomImageList* images = list != nullptr ? list->GetImages() : nullptr;
    // An index outside 0 to Count() - 1, such as -1 for no image, leaves the button without a
    // glyph.
    const int index = action->GetImageIndex();
    if (images == nullptr || index < 0 || index >= images->Count()) return;
    // The image on magenta, the colour the glyph's transparency is taken from.
    TBitmap picture;
    picture.SetSize(images->GetWidth(), images->GetHeight());
    picture.Canvas()->GetBrush()->SetColor(TColor(0xFF00FF));
    picture.Canvas()->FillRect({0, 0, images->GetWidth(), images->GetHeight()});
    images->Draw(picture.Canvas(), 0, 0, index);
    // SetGlyph copies the picture, so the local bitmap may go. It also derives NumGlyphs: a 16 by
    // 16 image gives 1, but a 32 by 16 image would count as 2.
    SetGlyph(&picture);
}

TFlatSpeedButton::~TFlatSpeedButton() {
    if (HoverTimer::watched == this) {
        HoverTimer::Stop();
        HoverTimer::watched = nullptr;
    }
    if (--HoverTimer::instances == 0) {
        HoverTimer::Stop();
        HoverTimer::watched = nullptr;
    }
}

// The defaults given here repeat the initial values of the members in the header, so a change to
// one needs the same change to the other. SetDown turns true into false while GroupIndex is 0, so
// code that sets properties in this order needs GroupIndex ahead of Down.
void TFlatSpeedButton::Describe(ClassBuilder<TFlatSpeedButton>& c) {
    c.Property("TransparentMode", &TFlatSpeedButton::GetTransparentMode, &TFlatSpeedButton::SetTransparentMode)
        .Enum({"tmAlways", "tmNotFocused", "tmNone"})
        .Default(tmNone);
    c.Property("AllowAllUp", &TFlatSpeedButton::GetAllowAllUp, &TFlatSpeedButton::SetAllowAllUp).Default(false);
    c.Property("ColorFocused", &TFlatSpeedButton::GetColorFocused, &TFlatSpeedButton::SetColorFocused)
        .Color()
        .Default(TColor(0xE1EAEB));
    c.Property("ColorDown", &TFlatSpeedButton::GetColorDown, &TFlatSpeedButton::SetColorDown)
        .Color()
        .Default(TColor(0xC5D6D9));
    c.Property("ColorBorder", &TFlatSpeedButton::GetColorBorder, &TFlatSpeedButton::SetColorBorder)
        .Color()
        .Default(TColor(0x8396A0));
    c.Property("ColorHighLight", &TFlatSpeedButton::GetColorHighLight, &TFlatSpeedButton::SetColorHighLight)
        .Color()
        .Default(TColor(gdi::clWhite));
    c.Property("ColorShadow", &TFlatSpeedButton::GetColorShadow, &TFlatSpeedButton::SetColorShadow)
        .Color()
        .Default(TColor(gdi::clBlack));
    c.Property("AdvColorFocused", &TFlatSpeedButton::GetAdvColorFocused, &TFlatSpeedButton::SetAdvColorFocused)
        .Default(10);
    c.Property("AdvColorDown", &TFlatSpeedButton::GetAdvColorDown, &TFlatSpeedButton::SetAdvColorDown).Default(10);
    c.Property("AdvColorBorder", &TFlatSpeedButton::GetAdvColorBorder, &TFlatSpeedButton::SetAdvColorBorder)
        .Default(50);
    c.Property("UseAdvColors", &TFlatSpeedButton::GetUseAdvColors, &TFlatSpeedButton::SetUseAdvColors).Default(false);
    c.Property("GroupIndex", &TFlatSpeedButton::GetGroupIndex, &TFlatSpeedButton::SetGroupIndex).Default(0);
    c.Property("Down", &TFlatSpeedButton::GetDown, &TFlatSpeedButton::SetDown).Default(false);
    c.Property("Glyph", &TFlatSpeedButton::GetGlyph, &TFlatSpeedButton::SetGlyph);
    c.Property("Layout", &TFlatSpeedButton::GetLayout, &TFlatSpeedButton::SetLayout)
        .Enum({"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"})
        .Default(blGlyphTop);
    c.Property("Margin", &TFlatSpeedButton::GetMargin, &TFlatSpeedButton::SetMargin).Default(-1);
    c.Property("NumGlyphs", &TFlatSpeedButton::GetNumGlyphs, &TFlatSpeedButton::SetNumGlyphs).Default(1);
    c.Property("ModalResult", &TFlatSpeedButton::GetModalResult, &TFlatSpeedButton::SetModalResult).Default(0);
    c.Property("Spacing", &TFlatSpeedButton::GetSpacing, &TFlatSpeedButton::SetSpacing).Default(4);
    c.Property("Caption", &TFlatSpeedButton::GetCaption, &TFlatSpeedButton::SetCaption);
    c.Property("Action", &TControl::GetAction, &TControl::SetAction);
    c.Message(CM_BUTTONPRESSED, &TFlatSpeedButton::CMButtonPressed);
    c.Message(CM_DIALOGCHAR, &TFlatSpeedButton::CMDialogChar);
    c.Message(CM_ENABLEDCHANGED, &TFlatSpeedButton::CMEnabledChanged);
    // Font and caption changes only need a repaint, because the layout is worked out anew in
    // Paint.
    c.Message(CM_FONTCHANGED, &TFlatSpeedButton::CMRepaint);
    c.Message(CM_TEXTCHANGED, &TFlatSpeedButton::CMRepaint);
    c.Message(CM_SYSCOLORCHANGE, &TFlatSpeedButton::CMParentColorChanged);
    c.Message(CM_PARENTCOLORCHANGED, &TFlatSpeedButton::CMParentColorChanged);
    c.Message(WM_LBUTTONDBLCLK, &TFlatSpeedButton::WMLButtonDblClk);
}

// ---- properties ----------------------------------------------------------------------------------

void TFlatSpeedButton::SetTransparentMode(TTransparentMode v) {
    transparentMode_ = v;
    Invalidate();
}

// The index must be 0 to 4. With UseAdvColors on, entries 0 to 2 are overwritten the next time
// ApplyAdvancedColors runs.
void TFlatSpeedButton::SetColors(int index, TColor v) {
    colors_[index] = v;
    Invalidate();
}

// The index must be 0 to 2. The value is stored even while UseAdvColors is off and takes effect
// once that is turned on.
void TFlatSpeedButton::SetAdvColors(int index, TAdvColors v) {
    advColors_[index] = v;
    ApplyAdvancedColors();
    Invalidate();
}

// Overwrites the focused, down and border colours in place; highlight and shadow stay as set. The
// earlier colours are not kept, so turning UseAdvColors off leaves the computed ones standing.
void TFlatSpeedButton::ApplyAdvancedColors() {
    if (!useAdvColors_) return;
    colors_[0] = ShadeFromParentColor(GetColor(), colors_[0], advColors_[0], false);
    colors_[1] = ShadeFromParentColor(GetColor(), colors_[1], advColors_[1], true);
    colors_[2] = ShadeFromParentColor(GetColor(), colors_[2], advColors_[2], true);
}

void TFlatSpeedButton::SetUseAdvColors(bool v) {
    if (useAdvColors_ == v) return;
    // Must be set before ApplyAdvancedColors, which does nothing while the flag is false.
    // ParentColor follows the flag in both directions, because the shades are computed from the
    // button's own Color.
    useAdvColors_ = v;
    TControl::SetParentColor(v);
    ApplyAdvancedColors();
    Invalidate();
}

void TFlatSpeedButton::SetGlyph(TBitmap* v) {
    // Null becomes an empty bitmap, so glyph_ itself is never null and Paint can ask it for
    // Empty() directly.
    if (v == nullptr) glyph_ = std::make_unique<TBitmap>();
    else glyph_->Assign(v);
    // The empty test comes before the division by the height. A 64 by 16 glyph gives 4 images; 80
    // by 16 gives 5, which is above the limit and becomes 1; 40 by 16 does not divide evenly and
    // leaves NumGlyphs as it was.
    if (!glyph_->Empty() && glyph_->GetWidth() % glyph_->GetHeight() == 0) {
        int n = glyph_->GetWidth() / glyph_->GetHeight();
        numGlyphs_ = n > 4 ? 1 : n;
    }
    Invalidate();
}

void TFlatSpeedButton::SetLayout(TButtonLayout v) {
    layout_ = v;
    Invalidate();
}
void TFlatSpeedButton::SetMargin(int v) {
    if (v < -1) return;
    margin_ = v;
    Invalidate();
}
// Paint divides the glyph's width by this number and draws no glyph at 0. SetGlyph may replace the
// value, so set it after the glyph.
void TFlatSpeedButton::SetNumGlyphs(TNumGlyphs v) {
    numGlyphs_ = v;
    Invalidate();
}
void TFlatSpeedButton::SetSpacing(int v) {
    spacing_ = v;
    Invalidate();
}

void TFlatSpeedButton::SetDown(bool v) {
    // Only a button in a group can stay down; with GroupIndex 0 a request for true turns into
    // false.
    if (groupIndex_ == 0) v = false;
    if (v == down_) return;
    // Without AllowAllUp a down button cannot be released through here. It comes up when another
    // button of its group goes down, by way of CMButtonPressed.
    if (down_ && !allowAllUp_) return;
    down_ = v;
    if (v) {
        // After a mouse press the state is already bsDown, and MouseUp repaints by itself.
        if (state_ == bsUp) Invalidate();
        state_ = bsExclusive;
        // Sent after down_ is set, because the receivers read it from the sender to decide whether
        // to come up.
        UpdateExclusive();
    } else {
        state_ = bsUp;
        Repaint();
    }
}

void TFlatSpeedButton::SetGroupIndex(int v) {
    if (groupIndex_ == v) return;
    groupIndex_ = v;
    // If this button is down, a down button of the group it joins is released. The members also
    // take over its AllowAllUp.
    UpdateExclusive();
}

void TFlatSpeedButton::SetAllowAllUp(bool v) {
    if (allowAllUp_ == v) return;
    allowAllUp_ = v;
    UpdateExclusive();
}

void TFlatSpeedButton::UpdateExclusive() {
    if (groupIndex_ == 0 || GetParent() == nullptr) return;
    // The message carries a plain pointer to this button, which the receivers use while Broadcast
    // runs. Without a group or a parent there is nobody to tell.
    TMessage m{CM_BUTTONPRESSED, WPARAM(groupIndex_), LPARAM(this), 0};
    GetParent()->Broadcast(m);
}

// Handles the broadcast of UpdateExclusive. If A and B share group 1 and A is down, pressing B
// makes A find both down, so A comes up.
void TFlatSpeedButton::CMButtonPressed(TMessage& m) {
    if (int(m.WParam) != groupIndex_) return;
    auto* sender = reinterpret_cast<TFlatSpeedButton*>(m.LParam);
    if (sender == this) return;
    if (sender->down_ && down_) {
        // The fields are written directly, since SetDown would refuse to release the button while
        // AllowAllUp is false.
        down_ = false;
        state_ = bsUp;
        Invalidate();
    }
    // Copied on each broadcast from another member, so the setting stays the same across the
    // group.
    allowAllUp_ = sender->allowAllUp_;
}

// ---- clicks and hover --------------------------------------------------------------------------

void TFlatSpeedButton::Click() {
    // The result is set before the inherited click, so a click handler can still change it. A
    // button whose ModalResult is 0 writes that 0 to the form as well.
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TGraphicControl::Click();
}

void TFlatSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    Invalidate();
}

void TFlatSpeedButton::StartHover() {
    // One timer watches one button, so the previous hover has to end here; nothing would end it
    // later.
    if (HoverTimer::watched != nullptr && HoverTimer::watched != this) HoverTimer::watched->EndHover();
    // Without an active window in this thread, as when another program is in front, no hover
    // begins, though the previous one has already ended.
    if (GetActiveWindow() == 0) return;
    HoverTimer::Stop();
    HoverTimer::watched = this;
    HoverTimer::Start();
    mouseIn_ = true;
    Repaint();
}

// Releases the timer even if mouseIn_ is already false, which happens when MouseUp has cleared the
// flag while the button was still being watched.
void TFlatSpeedButton::EndHover() {
    if (HoverTimer::watched == this) {
        HoverTimer::Stop();
        HoverTimer::watched = nullptr;
    }
    if (!mouseIn_) return;
    mouseIn_ = false;
    Repaint();
}

void TFlatSpeedButton::UpdateTracking() {
    if (!GetEnabled() || GetParent() == nullptr) return;
    // Asks for the control under the actual cursor position, so a control lying on top of the
    // button prevents the hover.
    if (FindDragTarget(Mouse().GetCursorPos(), true) == this && !mouseIn_) StartHover();
}

void TFlatSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    // A button that is already down keeps its bsExclusive look, but still starts a drag so that
    // MouseUp can toggle it.
    if (!down_) {
        state_ = bsDown;
        Repaint();
    }
    dragging_ = true;
}

void TFlatSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    // Hover starts from a move over the button and is ended by the timer. The test on watched
    // keeps further moves from restarting it.
    if (Inside(*this, x, y) && HoverTimer::watched != this && GetEnabled()) StartHover();
    if (!dragging_) return;
    // For a down button both cases give bsExclusive, so dragging does not change it. For one that
    // is up, the state switches between bsDown inside and bsUp outside.
    TFlatButtonState s = down_ ? bsExclusive : bsUp;
    if (Inside(*this, x, y)) s = down_ ? bsExclusive : bsDown;
    if (s != state_) {
        state_ = s;
        Repaint();
    }
}

void TFlatSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!dragging_) return;
    // Cleared before Click, so a handler that runs its own message loop finds no press in
    // progress.
    dragging_ = false;
    bool inside = Inside(*this, x, y);
    if (groupIndex_ == 0) {
        state_ = bsUp;
        mouseIn_ = false;
        if (inside) Repaint();
    } else if (inside) {
        // In a group without AllowAllUp, a down button stays down here, yet the click below still
        // fires.
        SetDown(!down_);
        // SetDown does not redraw when it comes from bsDown, so the change to bsExclusive is
        // painted here.
        if (down_) Repaint();
    } else {
        if (down_) state_ = bsExclusive;
        Repaint();
    }
    // Comes after the state is settled, so a click handler reads the new value of Down.
    if (inside) Click();
    else EndHover();
    // A plain button has just lost its hover flag; this brings it back if the cursor is still over
    // it.
    UpdateTracking();
}

void TFlatSpeedButton::WMLButtonDblClk(TMessage& m) {
    Inherited(m);
    // Only a group button that is down passes the double click on, as a button without a group is
    // never down.
    if (down_ && OnDblClick) OnDblClick(this);
}

void TFlatSpeedButton::CMDialogChar(TMessage& m) {
    // The accelerator fires the click but leaves Down alone, even for a group button. Result 1
    // marks the character as handled.
    if (IsAccel(char32_t(m.WParam), GetCaption()) && GetEnabled()) {
        Click();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TFlatSpeedButton::CMEnabledChanged(TMessage& m) {
    Inherited(m);
    if (!GetEnabled()) {
        // The hover is cleared by hand instead of through EndHover, because the Repaint at the end
        // covers both cases.
        mouseIn_ = false;
        state_ = bsDisabled;
        if (HoverTimer::watched == this) {
            HoverTimer::Stop();
            HoverTimer::watched = nullptr;
        }
    } else {
        // state_ is still bsDisabled at this point; the next Paint turns it into bsUp or
        // bsExclusive.
        UpdateTracking();
    }
    Repaint();
}

void TFlatSpeedButton::CMRepaint(TMessage& m) {
    Inherited(m);
    Invalidate();
}

void TFlatSpeedButton::CMParentColorChanged(TMessage& m) {
    // The inherited handler goes first, since the shades below are computed from Color.
    Inherited(m);
    if (useAdvColors_) {
        TControl::SetParentColor(true);
        ApplyAdvancedColors();
    }
    Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void TFlatSpeedButton::Paint() {
    TCanvas* cv = Canvas();
    // Paint brings the state into line with Enabled, so code that sets state_ on a disabled
    // button, such as CMButtonPressed, needs no check of its own. A press in progress is dropped
    // when the button is disabled.
    if (GetEnabled()) {
        if (state_ == bsDisabled) state_ = down_ && groupIndex_ != 0 ? bsExclusive : bsUp;
    } else {
        state_ = bsDisabled;
        dragging_ = false;
    }
    // Glyph and caption move one pixel right and down while the button is pressed or down.
    gdi::POINT offset = (state_ == bsDown || state_ == bsExclusive) ? gdi::POINT{1, 1} : gdi::POINT{0, 0};
    cv->SetFont(GetFont());
    gdi::RECT client{0, 0, GetWidth(), GetHeight()};
    GlyphLayout layout = LayoutGlyphAndCaption(cv, client, offset, GetCaption(), numGlyphs_, glyph_.get(), margin_,
                                               spacing_, layout_);
    glyphPos_ = layout.glyphPos;
    captionRect_ = layout.captionRect;

    // Background.
    bool fill = false;
    TColor back = GetColor();
    // tmAlways leaves the background unpainted, tmNotFocused fills only under the mouse, and
    // tmNone fills in every state.
    switch (transparentMode_) {
        case tmAlways: break;
        case tmNotFocused:
            if (mouseIn_) {
                fill = true;
                back = state_ == bsDisabled ? GetColor() : state_ == bsDown ? colors_[1] : colors_[0];
            }
            break;
        case tmNone:
            fill = true;
            switch (state_) {
                case bsUp: back = mouseIn_ ? colors_[0] : GetColor(); break;
                case bsDisabled: back = GetColor(); break;
                case bsDown: back = colors_[1]; break;
                // A down button takes the focused colour under the mouse and the down colour
                // otherwise.
                case bsExclusive: back = mouseIn_ ? colors_[0] : colors_[1]; break;
            }
            break;
    }
    if (fill) {
        cv->GetBrush()->SetStyle(bsSolid);
        cv->GetBrush()->SetColor(back);
        cv->FillRect(client);
    }

    // Border.
    if (state_ == bsUp && mouseIn_) DrawBevelFrame(cv, client, colors_[3], colors_[4], 1);
    else if (state_ == bsUp || state_ == bsDisabled) DrawBevelFrame(cv, client, colors_[2], colors_[2], 1);
    else DrawBevelFrame(cv, client, colors_[4], colors_[3], 1);

    // Glyph: the image of the state among NumGlyphs.
    if (!glyph_->Empty() && numGlyphs_ > 0) {
        // With two images a pressed button reuses the first; with three, bsDown and bsExclusive
        // share the third; only with four does each state have its own.
        int index = 0;
        switch (numGlyphs_) {
            case 2: index = state_ == bsDisabled ? 1 : 0; break;
            case 3: index = state_ == bsDisabled ? 1 : (state_ == bsDown || state_ == bsExclusive) ? 2 : 0; break;
            case 4: index = state_ == bsDisabled ? 1 : state_ == bsDown ? 2 : state_ == bsExclusive ? 3 : 0; break;
            default: break;
        }
        // The images lie side by side. In a 64 by 16 glyph with 4 images, w is 16, and bsDown with
        // index 2 reads columns 32 to 47.
        int w = glyph_->GetWidth() / numGlyphs_, h = glyph_->GetHeight();
        auto image = std::make_unique<TBitmap>();
        image->SetSize(w, h);
        gdi::Surface* from = glyph_->Pixels();
        gdi::Surface* to = image->Pixels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) to->Set(x, y, from->Get(index * w + x, y));
        // A single image has no disabled version, so one is made from it. This comes before the
        // transparent colour is read, which is then taken from the new image.
        if (numGlyphs_ == 1 && state_ == bsDisabled)
            image = MakeEmbossedGlyph(image.get(), gdi::clBlack, gdi::clBtnFace, true, gdi::clBtnShadow,
                                      gdi::clBtnHighlight);
        // The transparent colour is the bottom-left pixel.
        image->SetTransparentColor(TColor(image->Pixels()->Get(0, h - 1) & 0xFFFFFF));
        image->SetTransparent(true);
        cv->Draw(glyphPos_.x, glyphPos_.y, image.get());
    }

    // Caption.
    std::string caption = GetCaption();
    if (!caption.empty()) {
        // A clear brush keeps the text from painting a box over the background.
        cv->GetBrush()->SetStyle(bsClear);
        gdi::RECT r = captionRect_;
        // DT_VCENTER works only together with DT_SINGLELINE.
        unsigned format = gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE;
        if (state_ == bsDisabled) {
            TColor keep = cv->GetFont()->GetColor();
            // The disabled caption looks engraved: a highlight copy one pixel right and down, then
            // the shadow copy over it. The reverse order would put the highlight on top.
            gdi::RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
            cv->GetFont()->SetColor(gdi::clBtnHighlight);
            cv->DrawText(caption, shifted, format);
            cv->GetFont()->SetColor(gdi::clBtnShadow);
            cv->DrawText(caption, r, format);
            cv->GetFont()->SetColor(keep);
        } else {
            cv->DrawText(caption, r, format);
        }
    }
}

}  // namespace kit::flat
