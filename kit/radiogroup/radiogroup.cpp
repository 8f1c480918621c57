// TQzCustomRadioGroup and TQzGroupButton: see radiogroup.h.
#include "kit/radiogroup/radiogroup.h"

#include <algorithm>
#include <exception>

#include "kit/services/frame_controller.h"
#include "kit/services/system.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"

namespace kit {

using namespace ui;
using namespace ui::win;

namespace {

// Keeps one radio button per line of a string list, lays the buttons out in columns and holds a
// single selected index. A change of the items goes through UpdateButtons, which matches the
// number of buttons and their captions, and then through ArrangeButtons, which works out the
// bounds and copies the group's look to the buttons. A click and an index set in code both end in
// ButtonClick, where OnChanging can veto; suppress_ and settingIndex_ tell it which case it is in.
// While a form is read, reading_ holds rebuilding back until the end. The buttons find their group
// through their owner and pass keys on to it.
int MulDivInt(int v, int m, int d) {
    // A zero divisor returns the value unscaled. The product is formed in 64 bits, so it cannot
    // overflow before the division: 17 * 120 / 96 is 2040 + 48 = 2088, divided by 96 gives 21.
    if (d == 0) return v;
    long long p = static_cast<long long>(v) * m;
    // Rounded to nearest, halves away from zero, as MulDiv does.
    long long q = (p >= 0 ? p + d / 2 : p - d / 2) / d;
    return static_cast<int>(q);
}

}  // namespace

// ---- TQzGroupButton ----------------------------------------------------------------------------------

TQzGroupButton::TQzGroupButton(TComponent* owner) : TQzRadioButton(owner) {
    // Size, visibility and font come from the group: a new button stays hidden until
    // ArrangeButtons has given it bounds and the item font.
    SetAutoSize(false);
    SetVisible(false);
    SetParentShowHint(false);
    SetParentFont(false);
}

// Leaving the list here is what ends the shrinking loop in SetButtonCount, which frees the last
// button until the count fits.
TQzGroupButton::~TQzGroupButton() {
    if (TQzCustomRadioGroup* g = Group()) {
        auto& list = g->buttons_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Null when the owner is missing or is not a radio group, so callers test the result before using
// it.
TQzCustomRadioGroup* TQzGroupButton::Group() const { return dynamic_cast<TQzCustomRadioGroup*>(Owner()); }

void TQzGroupButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TQzCustomRadioGroup* g = Group();
    // With CanModify false the press is dropped before the inherited handling sees it, so the
    // button cannot become checked by it.
    if (g && !g->CanModify()) return;
    // A failure in the click handling is reported where the loop reports failures, not thrown
    // through the mouse handling of the button.
    try {
        TQzRadioButton::MouseDown(button, shift, x, y);
    } catch (...) {
        Application().HandleException(std::current_exception(), this);
    }
}

void TQzGroupButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Handlers run by the inherited call may process messages, and a second release could then
    // arrive here before the first is finished.
    if (inMouseUp_) return;
    TQzCustomRadioGroup* g = Group();
    if (g && !g->CanModify()) return;
    inMouseUp_ = true;
    try {
        TQzRadioButton::MouseUp(button, shift, x, y);
    } catch (...) {
        // Lowered before the failure is reported, so that releases are accepted again even if the
        // report itself runs a message loop.
        inMouseUp_ = false;
        Application().HandleException(std::current_exception(), this);
        return;
    }
    inMouseUp_ = false;
}

void TQzGroupButton::KeyPress(char32_t& key) {
    TQzRadioButton::KeyPress(key);
    TQzCustomRadioGroup* g = Group();
    if (g == nullptr) return;
    // The group sees the key after the button, and by reference: with TabOnEnter its KeyPress
    // turns Enter into 0, which the caller then gets back.
    g->KeyPress(key);
    if ((key == U'\b' || key == U' ') && !g->CanModify()) key = 0;
}

void TQzGroupButton::KeyDown(WORD& key, TShiftState shift) {
    TQzRadioButton::KeyDown(key, shift);
    if (TQzCustomRadioGroup* g = Group()) g->KeyDown(key, shift);
}

// ---- TQzCustomRadioGroup -----------------------------------------------------------------------------

TQzCustomRadioGroup::TQzCustomRadioGroup(TComponent* owner)
    : TQzCustomGroupBox(owner),
      itemFont_(std::make_unique<TFont>()),
      items_(std::make_unique<TStringList>()),
      customGlyphs_(std::make_unique<TBitmap>()),
      imagesLink_(std::make_unique<TChangeLink>()) {
    controlStyle_.Exclude(csReplicatable);
    itemFont_->SetName("Tahoma");
    itemFont_->SetSize(8);
    itemFont_->KeepAsDefaults();
    // The handlers are attached after the starting name and size are set. A change reaching
    // ItemFontChanged at this point would set itemFontSet_, and the item font would no longer
    // follow the group's Font.
    itemFont_->OnChange = TNotifyEvent::Of(this, &TQzCustomRadioGroup::ItemFontChanged);
    items_->OnChange = TNotifyEvent::Of(this, &TQzCustomRadioGroup::ItemsChanged);
    customGlyphs_->OnChange = TNotifyEvent::Of(this, &TQzCustomRadioGroup::CustomGlyphsChanged);
    imagesLink_->OnChange = TNotifyEvent::Of(this, &TQzCustomRadioGroup::GlyphImagesChanged);
}

TQzCustomRadioGroup::~TQzCustomRadioGroup() {
    // Detached first, so that no late change of these objects starts a rebuild or an arrangement
    // in a group being destroyed.
    items_->OnChange = {};
    itemFont_->OnChange = {};
    customGlyphs_->OnChange = {};
    // The image list is not owned by the group and may outlive it, so it must not keep a link that
    // is about to be freed.
    if (customGlyphImages_) customGlyphImages_->UnRegisterChanges(imagesLink_.get());
    // The buttons go with the group's components; they must not find the group half destroyed.
    while (!buttons_.empty()) {
        // Taken off the list before it is freed, so the button's destructor finds nothing to erase
        // and the loop moves on by itself.
        TQzGroupButton* b = buttons_.back();
        buttons_.pop_back();
        Free(b);
    }
}

// The defaults named here equal the initial values of the fields in the header. Change both
// together, or a value left out of a form file as default would read back as a different one.
void TQzCustomRadioGroup::Describe(ClassBuilder<TQzCustomRadioGroup>& c) {
    c.Property("Caption", &TQzCustomRadioGroup::GetCaption, &TQzCustomRadioGroup::SetCaption);
    c.Property("Columns", &TQzCustomRadioGroup::GetColumns, &TQzCustomRadioGroup::SetColumns).Default(1);
    c.Property("CustomGlyphs", &TQzCustomRadioGroup::GetCustomGlyphs, &TQzCustomRadioGroup::SetCustomGlyphs);
    c.Property("CustomGlyphImages", &TQzCustomRadioGroup::GetCustomGlyphImages,
               &TQzCustomRadioGroup::SetCustomGlyphImages);
    // Stored only once it was set on its own; a font that merely follows the group's Font is taken
    // from there again.
    c.Property("ItemFont", &TQzCustomRadioGroup::GetItemFont, &TQzCustomRadioGroup::SetItemFont)
        .Stored(&TQzCustomRadioGroup::IsItemFontStored);
    c.Property("ItemFrameColor", &TQzCustomRadioGroup::GetItemFrameColor, &TQzCustomRadioGroup::SetItemFrameColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("ItemHighlightColor", &TQzCustomRadioGroup::GetItemHighlightColor,
               &TQzCustomRadioGroup::SetItemHighlightColor)
        .Color()
        .Default(gdi::clHighlight);
    c.Property("ItemHotTrack", &TQzCustomRadioGroup::GetItemHotTrack, &TQzCustomRadioGroup::SetItemHotTrack)
        .Default(false);
    c.Property("ItemHotTrackColor", &TQzCustomRadioGroup::GetItemHotTrackColor,
               &TQzCustomRadioGroup::SetItemHotTrackColor)
        .Color()
        .Default(0x149BF0);
    c.Property("ItemHotTrackColorType", &TQzCustomRadioGroup::GetItemHotTrackColorType,
               &TQzCustomRadioGroup::SetItemHotTrackColorType)
        .Enum(kHotTrackColorTypeNames)
        .Default(htctActual);
    c.Property("ItemHeight", &TQzCustomRadioGroup::GetItemHeight, &TQzCustomRadioGroup::SetItemHeight).Default(17);
    // Items before ItemIndex (the form reader only stores both and rebuilds once at the end).
    c.Property("Items", &TQzCustomRadioGroup::GetItems, &TQzCustomRadioGroup::SetItems);
    c.Property("ItemIndex", &TQzCustomRadioGroup::GetItemIndex, &TQzCustomRadioGroup::SetItemIndex).Default(-1);
    c.Property("LightTextStyle", &TQzCustomRadioGroup::GetLightTextStyle, &TQzCustomRadioGroup::SetLightTextStyle)
        .Default(false);
    c.Property("SpaceEvenly", &TQzCustomRadioGroup::GetSpaceEvenly, &TQzCustomRadioGroup::SetSpaceEvenly)
        .Default(false);
    c.Property("StartXPos", &TQzCustomRadioGroup::GetStartXPos, &TQzCustomRadioGroup::SetStartXPos).Default(8);
    c.Property("StartYPos", &TQzCustomRadioGroup::GetStartYPos, &TQzCustomRadioGroup::SetStartYPos).Default(2);
    c.Property("TabOnEnter", &TQzCustomRadioGroup::GetTabOnEnter, &TQzCustomRadioGroup::SetTabOnEnter)
        .Default(false);
    c.Property("TextHighlightColor", &TQzCustomRadioGroup::GetTextHighlightColor,
               &TQzCustomRadioGroup::SetTextHighlightColor)
        .Color()
        .Default(gdi::clBtnHighlight);
    c.Property("TextShadowColor", &TQzCustomRadioGroup::GetTextShadowColor, &TQzCustomRadioGroup::SetTextShadowColor)
        .Color()
        .Default(gdi::clBtnShadow);
    c.Property("TextShadowDepth", &TQzCustomRadioGroup::GetTextShadowDepth, &TQzCustomRadioGroup::SetTextShadowDepth)
        .Default(2);
    c.Property("TextStyle", &TQzCustomRadioGroup::GetTextStyle, &TQzCustomRadioGroup::SetTextStyle)
        .Enum(kTextStyleNames)
        .Default(tsNormal);
    c.Property("TransparentColor", &TQzCustomRadioGroup::GetTransparentColor,
               &TQzCustomRadioGroup::SetTransparentColor)
        .Color()
        .Default(gdi::clTeal);
    c.Property("UseCustomGlyphs", &TQzCustomRadioGroup::GetUseCustomGlyphs, &TQzCustomRadioGroup::SetUseCustomGlyphs)
        .Default(false);
    c.Property("VerticalSpacing", &TQzCustomRadioGroup::GetVerticalSpacing,
               &TQzCustomRadioGroup::SetVerticalSpacing)
        .Default(3);
    c.Property("WinMaskColor", &TQzCustomRadioGroup::GetWinMaskColor, &TQzCustomRadioGroup::SetWinMaskColor)
        .Color()
        .Default(gdi::clLime);
    c.Event("OnChanging", &TQzCustomRadioGroup::OnChanging);
    c.Message(CM_DIALOGCHAR, &TQzCustomRadioGroup::CMDialogChar);
    c.Message(CM_ENABLEDCHANGED, &TQzCustomRadioGroup::CMEnabledChangedGroup);
    c.Message(CM_FONTCHANGED, &TQzCustomRadioGroup::CMFontChangedGroup);
    c.Message(WM_SIZE, &TQzCustomRadioGroup::WMSizeGroup);
    c.Message(CM_BIDIMODECHANGED, &TQzCustomRadioGroup::CMBiDiModeChangedGroup);
}

void TQzCustomRadioGroup::CMBiDiModeChangedGroup(TMessage& m) {
    Inherited(m);
    // Right to left the columns run from the other edge.
    ArrangeButtons();
}

bool TQzCustomRadioGroup::Reading() const { return reading_; }

void TQzCustomRadioGroup::ReadState(TReader& reader) {
    // Items and ItemIndex are only stored while the form is read; the buttons are made once, after it.
    reading_ = true;
    try {
        TQzCustomGroupBox::ReadState(reader);
    } catch (...) {
        // The flag must not survive a failed read: ItemsChanged and ArrangeButtons do nothing
        // while it is set.
        reading_ = false;
        throw;
    }
    // Cleared before UpdateButtons, because the ArrangeButtons call inside it returns at once
    // during reading.
    reading_ = false;
    UpdateButtons();
}

void TQzCustomRadioGroup::DefineProperties(TFiler& filer) {
    TQzCustomGroupBox::DefineProperties(filer);
    // An older version's "Flat" is the hot tracking of the items; nothing is written.
    filer.DefineProperty("Flat", [this](TReader& r) { SetItemHotTrack(r.ReadBoolean()); }, nullptr, false);
}

void TQzCustomRadioGroup::Notification(TComponent* component, TOperation operation) {
    TQzCustomGroupBox::Notification(component, operation);
    // Goes through the setter, so the glyph size and the buttons are updated along with the
    // dropped pointer.
    if (operation == opRemove && component == customGlyphImages_) SetCustomGlyphImages(nullptr);
}

// Calls back for no component, so a form writer asking for children finds no buttons;
// UpdateButtons makes them again from Items after a read.
void TQzCustomRadioGroup::GetChildren(const std::function<void(TComponent*)>&, TComponent*) {}

// ---- buttons -----------------------------------------------------------------------------------------

void TQzCustomRadioGroup::SetButtonCount(int count) {
    // Buttons are added and removed at the end, so those that remain keep their index. Going from
    // 3 items to 5 keeps three buttons and makes two, which stay hidden until ArrangeButtons runs.
    while (ButtonCount() < count) {
        auto* b = NewComponent<TQzGroupButton>(this);
        buttons_.push_back(b);
        b->SetEnabled(GetEnabled());
        b->OnClick = TNotifyEvent::Of(this, &TQzCustomRadioGroup::ButtonClick);
        b->SetParent(this);
    }
    while (ButtonCount() > count) Free(buttons_.back());  // its destructor takes it off the list
}

void TQzCustomRadioGroup::UpdateButtons() {
    ++rebuilds_;
    SetButtonCount(items_->Count());
    for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetCaption(items_->Get(i));
    // A stored index beyond the items (a form file's) selects the last one.
    if (itemIndex_ >= ButtonCount()) itemIndex_ = ButtonCount() - 1;
    // The check mark is restored with suppress_ set, so ButtonClick ignores it and a rebuild fires
    // neither OnChanging nor Click. Without items the index is -1 by now and nothing is checked.
    if (itemIndex_ >= 0) {
        suppress_ = true;
        Buttons(itemIndex_)->SetChecked(true);
        suppress_ = false;
    }
    ArrangeButtons();
    Invalidate();
}

// The selection stays with the index, not with the text: with a, b, c and index 1, inserting x in
// front leaves index 1, which is now a.
void TQzCustomRadioGroup::ItemsChanged(TObject*) {
    if (reading_) return;
    if (itemIndex_ >= items_->Count()) itemIndex_ = items_->Count() - 1;
    UpdateButtons();
}

// The caller passes allow as true, so a group without a handler accepts the change.
void TQzCustomRadioGroup::Changing(int newIndex, bool& allow) {
    if (OnChanging) OnChanging(this, newIndex, allow);
}

// Runs for a user's click and for the SetChecked(true) in SetItemIndex. During OnChanging,
// ItemIndex still holds the old value after a click, but already the new one when it was set in
// code.
void TQzCustomRadioGroup::ButtonClick(TObject* sender) {
    if (suppress_) return;
    auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (it == buttons_.end()) return;
    const int i = static_cast<int>(it - buttons_.begin());
    bool allow = true;
    Changing(i, allow);
    if (allow) {
        // Stored before Click, so that a click handler reading ItemIndex gets the new selection.
        itemIndex_ = i;
        Click();
        return;
    }
    // Putting the check marks back can call this method again; suppress_ makes those calls return
    // at once.
    suppress_ = true;
    // Going from 0 to 2 in code, SetItemIndex has already unchecked button 0 and stored 2. The
    // veto unchecks button 2, takes 0 from previousIndex_ and checks button 0 again.
    if (settingIndex_) {
        // Set in code and vetoed: the previous selection comes back, as it does for a click.
        Buttons(i)->SetChecked(false);
        itemIndex_ = previousIndex_;
        if (itemIndex_ >= 0) Buttons(itemIndex_)->SetChecked(true);
    } else if (itemIndex_ < 0) {
        Buttons(i)->SetChecked(false);
    } else {
        // The previous button takes the focus, which checks it again; a group that cannot take the
        // focus (its form not shown) has its button checked directly.
        TQzGroupButton* previous = Buttons(itemIndex_);
        // The clicked button is not unchecked here; that relies on radio buttons with the same
        // parent excluding each other.
        if (previous->CanFocus()) previous->SetFocus();
        if (!previous->GetChecked()) previous->SetChecked(true);
    }
    suppress_ = false;
}

// Works from the group's fields alone, so it can be called after any change of layout or look, and
// a writer needs only to store its field first.
void TQzCustomRadioGroup::ArrangeButtons() {
    if (buttons_.empty() || reading_) return;
    const int n = ButtonCount();
    const int columns = columns_;
    // Rounded up, and filled column by column: 7 items in 3 columns give 3 rows, with 3, 3 and 1
    // items. Four items in 3 columns give 2 rows and leave the last column empty. Since rows *
    // columns is at least n, k / rows stays a valid column index.
    const int rows = (n + columns - 1) / columns;
    TRect client = GetClientRect();
    TRect inner = client;
    AdjustClientRect(inner);
    const int top = inner.top + startYPos_;
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    int evenWidth = 0;
    if (spaceEvenly_) {
        // A width of 200 with a start of 8, no border and 3 columns gives (200 - 8 - 10) / 3 = 60,
        // so the columns begin at 8, 68 and 128.
        evenWidth = (GetWidth() - startXPos_ - 2 * GetBorderWidth() - 10) / columns;
    } else {
        // A memory device context is enough, as the text is only measured, and it needs no window
        // handle of the group.
        gdi::HDC dc = gdi::CreateCompatibleDC(0);
        gdi::HGDIOBJ old = gdi::SelectObject(dc, itemFont_->Handle());
        for (int k = 0; k < n; ++k) {
            // The accelerator marks are taken out before measuring, since DT_NOPREFIX would count
            // each ampersand as a visible character.
            std::string text = StripAccelChars(plat::Trim(Buttons(k)->GetCaption()));
            // A fresh copy for each item: DT_CALCRECT takes the width as the limit for wrapping
            // and then overwrites the rectangle with the size of the text.
            TRect r = client;
            gdi::DrawText(dc, text, -1, r,
                          gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_EXPANDTABS | gdi::DT_NOPREFIX);
            // A text 50 wide with a 13 wide glyph needs 75. The column takes the largest such
            // value, and the button gets 4 less, here 71, which leaves a gap before the next
            // column.
            int w = (r.right - r.left) + glyphWidth_ + 12;
            auto& col = widths[static_cast<std::size_t>(k / rows)];
            col = std::max(col, w);
        }
        // The old font goes back in before the context is deleted, because GDI objects must not be
        // left selected in it.
        gdi::SelectObject(dc, old);
        gdi::DeleteDC(dc);
    }
    // Right to left, the columns run from the right edge.
    const bool rtl = UseRightToLeftAlignment();
    const int clientWidth = client.right - client.left;
    for (int k = 0; k < n; ++k) {
        const int col = k / rows, row = k % rows;
        // With top at 20, a height of 17 and a spacing of 3, the third row starts at 20 + 2 * 20 =
        // 60.
        const int y = top + row * (itemHeight_ + verticalSpacing_);
        int x = 0, width = 0;
        if (spaceEvenly_) {
            // Mirrored, a client width of 200 with columns of 60 and a start of 8 puts column 0 at
            // 132 and column 1 at 72, so the first column ends 8 before the right edge.
            x = rtl ? clientWidth - col * evenWidth - evenWidth - startXPos_ : col * evenWidth + startXPos_;
            width = evenWidth;
        } else {
            int before = 0;
            for (int c = 0; c < col; ++c) before += widths[static_cast<std::size_t>(c)];
            const int w = widths[static_cast<std::size_t>(col)];
            // The 4 is added back because the button is that much narrower than its column; its
            // right edge then lies exactly startXPos_ from the client edge.
            x = rtl ? clientWidth - before - w + 4 - startXPos_ : before + startXPos_;
            width = w - 4;
        }
        TQzGroupButton* b = Buttons(k);
        b->SetBounds(x, y, width, itemHeight_);
        b->SetVisible(true);
        // From here on the group's look is copied to the button, which also brings newly made
        // buttons in line with the others. A new item property has to be passed on here to have an
        // effect.
        b->SetFont(itemFont_.get());
        b->SetBiDiMode(GetBiDiMode());
        b->SetTextHighlightColor(textHighlightColor_);
        b->SetTextShadowColor(textShadowColor_);
        b->SetTextShadowDepth(textShadowDepth_);
        b->SetLightTextStyle(lightTextStyle_);
        b->SetTextStyle(textStyle_);
        b->SetTransparent(GetTransparent());
        b->SetWinMaskColor(winMaskColor_);
        b->SetTransparentColor(transparentColor_);
        b->SetCustomGlyphs(customGlyphs_.get());
        b->SetCustomGlyphImages(customGlyphImages_);
        b->SetUseCustomGlyphs(useCustomGlyphs_);
        b->SetFrameColor(itemFrameColor_);
        b->SetHotTrack(itemHotTrack_);
        b->SetHighlightColor(itemHighlightColor_);
        b->SetHotTrackColor(itemHotTrackColor_);
        b->SetHotTrackColorType(itemHotTrackColorType_);
    }
}

// ---- property writers --------------------------------------------------------------------------------

void TQzCustomRadioGroup::SetItemIndex(int v) {
    // The buttons do not exist yet, so the value is kept as it is, and UpdateButtons brings it
    // into range after the read.
    if (reading_) {
        itemIndex_ = v;
        return;
    }
    // In a group without buttons both limits are -1, so whatever is asked for becomes -1.
    v = std::clamp(v, -1, ButtonCount() - 1);
    if (v == itemIndex_) return;
    const int old = itemIndex_;
    if (old >= 0) Buttons(old)->SetChecked(false);
    itemIndex_ = v;
    if (v >= 0) {
        // Tells ButtonClick, which runs inside SetChecked, that the index is already stored and
        // that a veto has to bring back previousIndex_.
        settingIndex_ = true;
        previousIndex_ = old;
        try {
            Buttons(v)->SetChecked(true);
        } catch (...) {
            // Left set, the flag would make the veto of a later mouse click restore an outdated
            // previousIndex_.
            settingIndex_ = false;
            throw;
        }
        settingIndex_ = false;
    }
}

// Assigning fires the list's OnChange, so the rebuild comes from ItemsChanged and is not repeated
// here.
void TQzCustomRadioGroup::SetItems(TStrings* v) { items_->Assign(v); }

void TQzCustomRadioGroup::SetColumns(int v) {
    // ArrangeButtons divides by the column count, so it must not fall below 1.
    v = std::clamp(v, 1, 16);
    if (columns_ == v) return;
    columns_ = v;
    ArrangeButtons();
    Invalidate();
}

void TQzCustomRadioGroup::SetCaption(const std::string& v) {
    TQzCustomGroupBox::SetCaption(v);
    ArrangeButtons();
    Invalidate();
}

// Generates a writer that ignores an equal value, stores a new one unchecked and lets
// ArrangeButtons carry it to the buttons. Properties that need a range or more work, such as
// Columns, have their own writer.
#define KIT_RADIOGROUP_ARRANGING_WRITER(Name, Type, field) \
    void TQzCustomRadioGroup::Set##Name(Type v) {         \
        if (field == v) return;                           \
        field = v;                                        \
        ArrangeButtons();                                 \
    }
KIT_RADIOGROUP_ARRANGING_WRITER(ItemFrameColor, TColor, itemFrameColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(ItemHighlightColor, TColor, itemHighlightColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(ItemHotTrack, bool, itemHotTrack_)
KIT_RADIOGROUP_ARRANGING_WRITER(ItemHotTrackColor, TColor, itemHotTrackColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(ItemHotTrackColorType, TQzHotTrackColorType, itemHotTrackColorType_)
KIT_RADIOGROUP_ARRANGING_WRITER(ItemHeight, int, itemHeight_)
KIT_RADIOGROUP_ARRANGING_WRITER(LightTextStyle, bool, lightTextStyle_)
KIT_RADIOGROUP_ARRANGING_WRITER(TextHighlightColor, TColor, textHighlightColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(TextShadowColor, TColor, textShadowColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(TextShadowDepth, int, textShadowDepth_)
KIT_RADIOGROUP_ARRANGING_WRITER(TextStyle, TTextStyle, textStyle_)
KIT_RADIOGROUP_ARRANGING_WRITER(SpaceEvenly, bool, spaceEvenly_)
KIT_RADIOGROUP_ARRANGING_WRITER(StartXPos, int, startXPos_)
KIT_RADIOGROUP_ARRANGING_WRITER(StartYPos, int, startYPos_)
KIT_RADIOGROUP_ARRANGING_WRITER(VerticalSpacing, int, verticalSpacing_)
KIT_RADIOGROUP_ARRANGING_WRITER(TransparentColor, TColor, transparentColor_)
KIT_RADIOGROUP_ARRANGING_WRITER(WinMaskColor, TColor, winMaskColor_)
#undef KIT_RADIOGROUP_ARRANGING_WRITER

void TQzCustomRadioGroup::SetItemFont(TFont* v) {
    if (v != itemFont_.get()) itemFont_->Assign(v);
}

void TQzCustomRadioGroup::ItemFontChanged(TObject*) {
    // A change made from outside ends the following of the group's Font; one made by
    // CMFontChangedGroup does not count.
    if (!followingFont_) itemFontSet_ = true;
    ArrangeButtons();
}

void TQzCustomRadioGroup::SetCustomGlyphs(TBitmap* v) { customGlyphs_->Assign(v); }

void TQzCustomRadioGroup::CustomGlyphsChanged(TObject*) {
    // Loading a picture turns the custom glyphs on and clearing it turns them off; the call also
    // arranges the buttons.
    SetUseCustomGlyphs(!customGlyphs_->Empty());
    Invalidate();
}

void TQzCustomRadioGroup::SetCustomGlyphImages(TCustomImageList* v) {
    if (ui::SwapImageList(customGlyphImages_, v, *imagesLink_, *this)) UpdateGlyphSource();
}

void TQzCustomRadioGroup::GlyphImagesChanged(TObject*) { UpdateGlyphSource(); }

void TQzCustomRadioGroup::UpdateGlyphSource() {
    SetUseCustomGlyphs(customGlyphImages_ != nullptr && customGlyphImages_->Count() > 0);
    ArrangeButtons();
}

void TQzCustomRadioGroup::SetUseCustomGlyphs(bool v) {
    // There is no early return for an equal value, since the size of the glyphs may have changed
    // while the flag stayed the same. A filled image list wins over the bitmap, and 13 by 13 is
    // used without either.
    useCustomGlyphs_ = v;
    if (v && customGlyphImages_ && customGlyphImages_->Count() > 0) {
        glyphWidth_ = customGlyphImages_->GetWidth();
        glyphHeight_ = customGlyphImages_->GetHeight();
    } else if (v && !customGlyphs_->Empty()) {
        // The bitmap holds its glyphs side by side: 78 pixels across with numGlyphs_ at 6 make
        // each 13 wide. The result goes into the column widths.
        glyphWidth_ = customGlyphs_->GetWidth() / numGlyphs_;
        glyphHeight_ = customGlyphs_->GetHeight();
    } else {
        glyphWidth_ = 13;
        glyphHeight_ = 13;
    }
    ArrangeButtons();
}

void TQzCustomRadioGroup::SetTransparent(bool v) {
    TQzCustomGroupBox::SetTransparent(v);
    ArrangeButtons();
}

void TQzCustomRadioGroup::SetBannerHeight(int v) {
    TQzCustomGroupBox::SetBannerHeight(v);
    ArrangeButtons();
}

void TQzCustomRadioGroup::SetGroupStyle(TQzGroupBoxStyle v) {
    TQzCustomGroupBox::SetGroupStyle(v);
    ArrangeButtons();
}

void TQzCustomRadioGroup::ApplyFrameController() {
    TQzFrameController* fc = GetFrameController();
    // Without a controller, or with its frame switched off, the group keeps its own colours.
    if (fc == nullptr || !fc->GetFrameVisible()) return;
    if (GetGroupStyle() == gsCustom) TQzCustomGroupBox::ApplyFrameController();
    SetItemFrameColor(fc->GetFrameColor());
    // Set on the buttons directly, because the group has no field for this colour that
    // ArrangeButtons could pass on.
    for (TQzGroupButton* b : buttons_) b->SetDisabledColor(fc->GetDisabledColor());
}

void TQzCustomRadioGroup::ChangeScale(int m, int d) {
    TQzCustomGroupBox::ChangeScale(m, d);
    // A following font is left alone here, as it is assigned again when the group's Font changes.
    if (itemFontSet_) itemFont_->SetSize(MulDivInt(itemFont_->GetSize(), m, d));
    // The fields are written directly, so one arrangement at the end serves them all. From 96 to
    // 120, a spacing of 3 becomes 4, a height of 17 becomes 21 and a top offset of 2 becomes 3.
    verticalSpacing_ = MulDivInt(verticalSpacing_, m, d);
    itemHeight_ = MulDivInt(itemHeight_, m, d);
    startYPos_ = MulDivInt(startYPos_, m, d);
    ArrangeButtons();
}

// ---- messages and keys -------------------------------------------------------------------------------

void TQzCustomRadioGroup::KeyPress(char32_t& key) {
    TQzCustomGroupBox::KeyPress(key);
    if (tabOnEnter_ && key == U'\r') {
        // Enter is used up here and replaced by a Tab key press. That is posted, not sent, so the
        // message loop handles it after the current key is done.
        key = 0;
        win::PostMessage(Handle(), WM_KEYDOWN, VK_TAB, 0);
    }
}

void TQzCustomRadioGroup::CMDialogChar(TMessage& m) {
    // The accelerator in the group's caption moves the focus into the group, and a Result of 1
    // reports the key as handled. Other characters, or a group that cannot take the focus, go on
    // to the inherited handling.
    if (IsAccel(char32_t(m.WParam), GetCaption()) && CanFocus()) {
        SelectFirst();
        m.Result = 1;
        return;
    }
    Inherited(m);
}

void TQzCustomRadioGroup::CMEnabledChangedGroup(TMessage& m) {
    Inherited(m);
    Repaint();
    // Covers the existing buttons; SetButtonCount gives the state to those made later.
    for (TQzGroupButton* b : buttons_) b->SetEnabled(GetEnabled());
}

void TQzCustomRadioGroup::CMFontChangedGroup(TMessage& m) {
    Inherited(m);
    if (!itemFontSet_) {
        // Marks the assignment as the group's own, so ItemFontChanged arranges the buttons without
        // setting itemFontSet_.
        followingFont_ = true;
        itemFont_->Assign(GetFont());
        followingFont_ = false;
    }
    Invalidate();
}

void TQzCustomRadioGroup::WMSizeGroup(TMessage& m) {
    Inherited(m);
    // The client width limits the wrapping of captions and places the columns in right-to-left
    // layout, and even spacing divides the group's width, so a new size needs a new arrangement.
    ArrangeButtons();
}

// Registers the concrete group alone; the buttons need no entry, since GetChildren keeps them out
// of form files.
void RegisterRadioGroupClasses() { RegisterClass<TQzRadioGroup>(); }

}  // namespace kit
