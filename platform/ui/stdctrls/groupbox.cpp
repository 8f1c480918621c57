// TCustomGroupBox, TGroupButton, TCustomRadioGroup: see groupbox.h.
#include "platform/ui/stdctrls/groupbox.h"

#include <algorithm>

#include "platform/ui/stdctrls/label.h"

namespace ui {

using namespace ui::win;

namespace {
// Draws a captioned frame around child controls and builds on it a group of radio buttons kept in
// step with a string list. The frame box paints itself and derives its children's free area from
// the same font. In the radio group a change of the list, or the end of loading, runs
// UpdateButtons, which makes or frees buttons, sets captions, checks the current one and has
// ArrangeButtons place them. A user's click travels back through the button's CNCommand and
// ButtonClicked into itemIndex_. While the component loads, index and layout wait for Loaded.
bool Loading(const TComponent& c) { return (c.ComponentState() & (csLoading | csReading)) != 0; }

// The text metrics of a font without a window.
gdi::TEXTMETRIC MetricsOf(TFont* font) {
    // A memory DC is enough here, so layout can be worked out before the control has a window
    // handle.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, font->Handle());
    gdi::TEXTMETRIC tm;
    gdi::GetTextMetrics(dc, tm);
    // The font stays the TFont's, so it is taken out of the DC before the DC is deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    return tm;
}
}  // namespace

// ---- TCustomGroupBox -------------------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                  csReplicatable};
    // During construction this cannot reach TCustomRadioGroup::SetBounds, so ArrangeButtons never
    // runs on members that are not built yet.
    SetBounds(0, 0, 185, 105);
    SetParentColor(true);
}

void TCustomGroupBox::Describe(ClassBuilder<TCustomGroupBox>& c) {
    c.Property("Caption", &TCustomGroupBox::GetCaption, &TCustomGroupBox::SetCaption);
    c.Message(CM_DIALOGCHAR, &TCustomGroupBox::CMDialogChar);
    c.Message(CM_TEXTCHANGED, &TCustomGroupBox::CMTextChanged);
    c.Message(CM_FONTCHANGED, &TCustomGroupBox::CMFontChanged);
}

// The caption's height comes off the top only, then the border's width off all four sides. With a
// 13 pixel font and Ctl3D, a rectangle of 0, 0, 185, 105 becomes 2, 15, 183, 103.
void TCustomGroupBox::AdjustClientRect(TRect& r) {
    TCustomControl::AdjustClientRect(r);
    r.top += MetricsOf(GetFont()).tmHeight;
    int in = GetCtl3D() ? 2 : 1;
    r = {r.left + in, r.top + in, r.right - in, r.bottom - in};
}

void TCustomGroupBox::Paint() {
    TCanvas* cv = Canvas();
    cv->SetFont(GetFont());
    int h = cv->TextHeight("0");
    gdi::HDC dc = cv->GetHandle();
    // The BUTTON group box's picture: the frame from half the caption's height down.
    TRect frame{0, h / 2, GetWidth(), GetHeight()};
    if (GetCtl3D()) gdi::DrawEdge(dc, frame, gdi::EDGE_ETCHED, gdi::BF_RECT);
    else gdi::FrameRect(dc, frame, gdi::HBRUSH(gdi::COLOR_WINDOWFRAME + 1));
    std::string text = GetCaption();
    // Without a caption the frame stays unbroken.
    if (text.empty()) return;
    TRect calc{0, 0, GetWidth(), h};
    cv->DrawText(text, calc, gdi::DT_SINGLELINE | gdi::DT_CALCRECT);
    int tw = calc.Width();
    // The caption interrupts the frame: its cell and two pixels on each side take the colour.
    cv->GetBrush()->SetStyle(bsSolid);
    cv->GetBrush()->SetColor(GetColor());
    // For a caption 40 pixels wide this fills x from 6 to 50, and the text then stands from 8 to
    // 48.
    cv->FillRect({6, 0, 8 + tw + 2, h});
    cv->GetBrush()->SetStyle(bsClear);
    TRect r{8, 0, 8 + tw, h};
    if (GetEnabled()) {
        cv->DrawText(text, r, gdi::DT_SINGLELINE);
    } else {
        TColor keep = cv->GetFont()->GetColor();
        // The disabled look is two passes: a highlight copy one pixel down and right, then the
        // shadow copy over it. The order matters, since the second must lie on top.
        TRect shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        cv->GetFont()->SetColor(gdi::clBtnHighlight);
        cv->DrawText(text, shifted, gdi::DT_SINGLELINE);
        cv->GetFont()->SetColor(gdi::clBtnShadow);
        cv->DrawText(text, r, gdi::DT_SINGLELINE);
        // The canvas font's colour was changed for the two passes and is put back for whoever
        // draws next.
        cv->GetFont()->SetColor(keep);
    }
}

// An accelerator that matches the caption moves the focus into the box. Result 1 marks the
// character as used; when it does not match, or the box cannot take focus, the inherited handler
// gets it.
void TCustomGroupBox::CMDialogChar(TMessage& m) {
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        SelectFirst();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TCustomGroupBox::CMTextChanged(TMessage& m) {
    Inherited(m);
    Invalidate();
    // AdjustClientRect feeds the children's layout, so they are aligned again along with the
    // repaint.
    Realign();
}

void TCustomGroupBox::CMFontChanged(TMessage& m) {
    Inherited(m);
    Invalidate();
    // The font's height decides where the client area begins, so a new font moves aligned
    // children.
    Realign();
}

// ---- TGroupButton ----------------------------------------------------------------------------------------

TGroupButton::TGroupButton(TComponent* owner) : TRadioButton(owner) {}

void TGroupButton::Describe(ClassBuilder<TGroupButton>& c) { c.Message(CN_COMMAND, &TGroupButton::CNCommand); }

void TGroupButton::CNCommand(TMessage& m) {
    // A group that may not change ignores its buttons' clicks.
    if (auto* group = dynamic_cast<TCustomRadioGroup*>(GetParent()); group && !group->CanModify()) return;
    Inherited(m);
}

// ---- TCustomRadioGroup -----------------------------------------------------------------------------------

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<TStringList>()) {
    // This replaces the set made by the base constructor, so csAcceptsControls is gone: the group
    // holds only its own buttons.
    controlStyle_ = TControlStyle{csSetCaption, csDoubleClicks};
    items_->OnChange = TNotifyEvent::Of(this, &TCustomRadioGroup::ItemsChanged);
}

// The handler is detached first, so nothing the list does while being destroyed calls into a
// half-destroyed group.
TCustomRadioGroup::~TCustomRadioGroup() { items_->OnChange = {}; }

void TCustomRadioGroup::Describe(ClassBuilder<TCustomRadioGroup>& c) {
    c.Property("Columns", &TCustomRadioGroup::GetColumns, &TCustomRadioGroup::SetColumns).Default(1);
    // Items before ItemIndex, so a form file's index finds its buttons.
    c.Property("Items", &TCustomRadioGroup::GetItems, &TCustomRadioGroup::SetItems);
    c.Property("ItemIndex", &TCustomRadioGroup::GetItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
    c.Message(CM_ENABLEDCHANGED, &TCustomRadioGroup::CMEnabledChanged);
    c.Message(CM_FONTCHANGED, &TCustomRadioGroup::CMFontChanged);
}

void TCustomRadioGroup::SetColumns(int v) {
    v = std::clamp(v, 1, 16);
    if (columns_ == v) return;
    columns_ = v;
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::SetItemIndex(int v) {
    // The buttons do not exist yet while loading, so the raw value is kept unclamped; Loaded
    // brings it into range.
    if (Loading(*this)) {
        itemIndex_ = v;  // applied when loaded
        return;
    }
    v = std::clamp(v, -1, ButtonCount() - 1);
    if (itemIndex_ == v) return;
    // updating_ is not set here, so the buttons' clicks reach ButtonClicked and the group's Click,
    // unlike in UpdateButtons.
    if (itemIndex_ >= 0) Buttons(itemIndex_)->SetChecked(false);
    itemIndex_ = v;
    if (itemIndex_ >= 0) Buttons(itemIndex_)->SetChecked(true);
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    // An index past the end falls back to the last item, or to -1 when the list is empty.
    if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::SetBounds(int left, int top, int width, int height) {
    bool resized = width != GetWidth() || height != GetHeight();
    TCustomGroupBox::SetBounds(left, top, width, height);
    // A mere move keeps the buttons where they are, since their positions are relative to the
    // group.
    if (resized) ArrangeButtons();
}

// proc is not called for any child; Items alone is enough to make the buttons again in Loaded.
void TCustomRadioGroup::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

void TCustomRadioGroup::ItemsChanged(TObject*) {
    if (Loading(*this)) return;
    // Removing items may leave the index past the end. It must be pulled back before
    // UpdateButtons, which uses it to pick a button.
    if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::ButtonClicked(TObject* sender) {
    // Set while UpdateButtons restores the check mark, so that refreshing the list is not reported
    // as a user's click.
    if (updating_) return;
    auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    itemIndex_ = it == buttons_.end() ? -1 : int(it - buttons_.begin());
    Click();
}

void TCustomRadioGroup::SetButtonCount(int count) {
    while (ButtonCount() < count) {
        auto* b = NewComponent<TGroupButton>(this);
        buttons_.push_back(b);
        // Hidden until ArrangeButtons has given it a place, so it does not flash up at its default
        // position.
        b->SetVisible(false);
        b->SetEnabled(GetEnabled());
        b->SetParentShowHint(false);
        b->OnClick = TNotifyEvent::Of(this, &TCustomRadioGroup::ButtonClicked);
        b->SetParent(this);
    }
    while (ButtonCount() > count) {
        TGroupButton* last = buttons_.back();
        // Taken out of the vector before it is freed, so buttons_ never holds a dead pointer.
        buttons_.pop_back();
        Free(last);
    }
}

void TCustomRadioGroup::UpdateButtons() {
    SetButtonCount(items_->Count());
    for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetCaption(items_->Get(i));
    if (itemIndex_ >= 0) {
        updating_ = true;
        Buttons(itemIndex_)->SetChecked(true);
        updating_ = false;
    }
    ArrangeButtons();
    Invalidate();
}

void TCustomRadioGroup::ArrangeButtons() {
    // With no buttons perColumn would be 0 and the division below would fail.
    if (buttons_.empty() || Loading(*this)) return;
    gdi::TEXTMETRIC tm = MetricsOf(GetFont());
    int count = ButtonCount();
    // Rounded up, so every button finds a column: 5 buttons in 2 columns give 3 per column, the
    // second holding 2.
    int perColumn = (count + columns_ - 1) / columns_;
    int buttonWidth = (GetWidth() - 10) / columns_;
    int room = GetHeight() - tm.tmHeight - 5;
    int buttonHeight = room / perColumn;
    // The pixels left over by the division are split above and below. A height of 105 with a 13
    // pixel font leaves 87; 4 rows take 21 each, 3 remain, and the top margin is 13 + 1 + 1 = 15.
    int topMargin = tm.tmHeight + 1 + (room % perColumn) / 2;
    for (int i = 0; i < count; ++i) {
        TGroupButton* b = Buttons(i);
        // Buttons run down a column before the next begins: with 3 per column, button 4 stands in
        // column 1, row 1.
        b->SetBounds((i / perColumn) * buttonWidth + 8, (i % perColumn) * buttonHeight + topMargin, buttonWidth,
                     buttonHeight);
        b->SetVisible(true);
    }
}

void TCustomRadioGroup::CMEnabledChanged(TMessage& m) {
    Inherited(m);
    // Buttons made later copy the state in SetButtonCount, so together they always match the
    // group.
    for (TGroupButton* b : buttons_) b->SetEnabled(GetEnabled());
}

void TCustomRadioGroup::CMFontChanged(TMessage& m) {
    Inherited(m);
    ArrangeButtons();
}

}  // namespace ui
