// TCustomLabel: see label.h.
#include "platform/ui/stdctrls/label.h"

#include "platform/base/text.h"

namespace ui {

using namespace ui::win;

// Shows a caption without a window of its own, sizes itself to it and passes an accelerator's
// focus on to another control. DoDrawText does both the measuring and the drawing, so AdjustBounds
// and Paint agree on font, prefix handling and wrapping. Setters that change the caption's extent
// call AdjustBounds, and those that change only its look just invalidate. While the component is
// loading AdjustBounds does nothing, and Loaded makes up for it once.
TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    controlStyle_.Include(csOpaque).Include(csReplicatable);
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
    // Called last, as it already measures through AdjustBounds and needs a width to start from.
    SetAutoSize(true);
}

void TCustomLabel::Describe(ClassBuilder<TCustomLabel>& c) {
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taLeftJustify);
    c.Property("AutoSize", &TCustomLabel::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    c.Property("Caption", &TCustomLabel::GetCaption, &TCustomLabel::SetCaption);
    c.Property("FocusControl", &TCustomLabel::GetFocusControl, &TCustomLabel::SetFocusControl);
    c.Property("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout).Enum(kTextLayoutNames).Default(tlTop);
    c.Property("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    c.Message(CM_TEXTCHANGED, &TCustomLabel::CMTextChanged);
    c.Message(CM_FONTCHANGED, &TCustomLabel::CMFontChanged);
    c.Message(CM_DIALOGCHAR, &TCustomLabel::CMDialogChar);
}

void TCustomLabel::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    Invalidate();
}

void TCustomLabel::SetAutoSize(bool v) {
    bool changed = v != GetAutoSize();
    TGraphicControl::SetAutoSize(v);
    // AdjustBounds returns at once when AutoSize is off, so switching it off leaves the size as it
    // stands.
    if (changed || v) AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* v) {
    if (focusControl_ == v) return;
    // The label does not own the control. It registers for news of the control's destruction, and
    // the old registration is dropped first so that just the current control is watched.
    if (focusControl_) focusControl_->RemoveFreeNotification(this);
    focusControl_ = v;
    if (v) v->FreeNotification(this);
}

void TCustomLabel::SetLayout(TTextLayout v) {
    if (layout_ == v) return;
    layout_ = v;
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool v) {
    if (showAccelChar_ == v) return;
    showAccelChar_ = v;
    // With the prefix on, an "&" is not drawn but underlines the next character, so the switch
    // changes the caption's width.
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool v) {
    if (transparent_ == v) return;
    transparent_ = v;
    // A transparent label lets its parent paint beneath it.
    if (v) controlStyle_.Exclude(csOpaque);
    else controlStyle_.Include(csOpaque);
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    // Without this focusControl_ would point at a destroyed control, and CMDialogChar would call
    // into it.
    if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    // Comes after the base call, since AdjustBounds does nothing while csLoading is set. By now
    // caption, font and wrapping have been read, so one measurement does.
    AdjustBounds();
}

unsigned TCustomLabel::DrawFlags() const {
    return gdi::DT_EXPANDTABS | (wordWrap_ ? gdi::DT_WORDBREAK : 0) | AlignmentFormat(alignment_);
}

void TCustomLabel::DoDrawText(gdi::HDC dc, TRect& r, unsigned flags) {
    std::string text = GetLabelText();
    // An empty caption (or a lone "&") still measures one blank high.
    if ((flags & gdi::DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += " ";
    if (!showAccelChar_) flags |= gdi::DT_NOPREFIX;
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    // Measuring skips the embossing, so the size is that of the text alone and does not count the
    // shifted copy's extra pixel.
    if (!GetEnabled() && !(flags & gdi::DT_CALCRECT)) {
        // Disabled: embossed, clBtnHighlight one pixel down and right, then clBtnShadow.
        TRect shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clBtnHighlight));
        gdi::DrawText(dc, text, -1, shifted, flags);
        gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clBtnShadow));
        gdi::DrawText(dc, text, -1, r, flags);
    } else {
        gdi::SetTextColor(dc, gdi::ColorToRGB(GetFont()->GetColor()));
        gdi::DrawText(dc, text, -1, r, flags);
    }
    // The font belongs to the TFont, so it must leave the DC here; AdjustBounds deletes that DC
    // right after.
    gdi::SelectObject(dc, oldFont);
}

void TCustomLabel::Paint() {
    TCanvas* canvas = Canvas();
    TRect client = GetClientRect();
    if (!transparent_) {
        canvas->GetBrush()->SetColor(GetColor());
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->FillRect(client);
    }
    gdi::HDC dc = canvas->GetHandle();
    TRect r = client;
    unsigned flags = DrawFlags();
    // DrawText gets no vertical alignment, so the height is measured first and the rectangle
    // moved. A 17 pixel caption in a 50 pixel label moves down 33 for tlBottom and 16 for centred.
    if (layout_ != tlTop) {
        TRect calc = r;
        DoDrawText(dc, calc, flags | gdi::DT_CALCRECT);
        int offset = layout_ == tlBottom ? GetHeight() - calc.bottom : (GetHeight() - calc.bottom) / 2;
        r.top += offset;
        r.bottom += offset;
    }
    DoDrawText(dc, r, flags);
    // DoDrawText works on the raw DC and puts back just the font; text colour and background mode
    // stay changed, so the canvas is refreshed afterwards.
    canvas->Refresh();
}

void TCustomLabel::AdjustBounds() {
    if ((ComponentState() & (csReading | csLoading)) || !GetAutoSize()) return;
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    // The present width goes in as the limit for word wrapping; the height starts at 0 and comes
    // from the measurement.
    TRect r{0, 0, GetWidth(), 0};
    // Centre and right alignment are masked out so that the measured text starts at 0 and r.right
    // is its width.
    DoDrawText(dc, r, (DrawFlags() & ~(gdi::DT_CENTER | gdi::DT_RIGHT)) | gdi::DT_CALCRECT);
    gdi::DeleteDC(dc);
    int x = GetLeft();
    // Keeps the right edge in place: at left 100 and width 65, a caption 40 wide moves the label
    // to 125, and the edge stays at 165.
    if (alignment_ == taRightJustify) x += GetWidth() - r.right;
    SetBounds(x, GetTop(), r.right, r.bottom);
}

void TCustomLabel::CMTextChanged(TMessage& m) {
    Inherited(m);
    Invalidate();
    AdjustBounds();
}

void TCustomLabel::CMFontChanged(TMessage& m) {
    Inherited(m);
    AdjustBounds();
}

void TCustomLabel::CMDialogChar(TMessage& m) {
    // The accelerator hands the focus to the control the label names.
    if (focusControl_ && GetEnabled() && showAccelChar_ && IsAccel(char32_t(m.WParam), GetCaption()) &&
        focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

}  // namespace ui
