// The kit's edit with up to two small buttons inside its right edge (left in right-to-left layout): a
// main and an alternate button, each with a kind choosing a built-in glyph (or a custom one), a
// keyboard shortcut, a hint, a width and visibility. The buttons live in a TQzButtonPair, a windowed
// container of two control buttons. TQzButtonEdit publishes the edit.
#pragma once

#include <cstdint>
#include <string>

#include "kit/buttons/control_button.h"
#include "kit/edits/edit.h"

namespace kit {

enum class TButtonKind { bkCustom, bkLookup, bkDropDown, bkCalendar, bkAccept, bkReject, bkFolder, bkFind, bkSearch };
inline const std::vector<std::string> kButtonKindNames{"bkCustom", "bkLookup", "bkDropDown",
                                                       "bkCalendar", "bkAccept", "bkReject",
                                                       "bkFolder", "bkFind",     "bkSearch"};

using TShortCut = std::uint16_t;

// The shared glyph bitmap of a built-in kind (20 x 10: normal and disabled, 10 x 10 each), loaded from
// the kit's resources on first request; empty when the image codec cannot read it. Null for TButtonKind::bkCustom.
ui::TBitmap* ButtonKindBitmap(TButtonKind kind);

class TQzButtonPair : public ui::TWinControl {
    KV_OBJECT(TQzButtonPair, ui::TWinControl)
public:
    explicit TQzButtonPair(ui::TComponent* owner);
    ~TQzButtonPair() override;
    static void Describe(ui::ClassBuilder<TQzButtonPair>& c);

    TQzControlButton* MainButton() const { return button_; }
    TQzControlButton* AltButton() const { return altButton_; }
    ui::TWinControl* GetFocusControl() const { return focusControl_; }
    void SetFocusControl(ui::TWinControl* v);
    bool GetFlat() const { return flat_; }
    virtual void SetFlat(bool v);
    void SetEnabled(bool v) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    virtual void ArrangeButtons();

    ui::TNotifyEvent OnAltBtnClick;
    ui::TNotifyEvent OnButtonClick;

protected:
    virtual TQzControlButton* CreateButton();
    virtual void ButtonClicked(ui::TObject* button);
    virtual void ButtonMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);

private:
    void CMColorChangedPair(ui::TMessage& m);
    TQzControlButton* altButton_ = nullptr;  // owned through the component tree
    TQzControlButton* button_ = nullptr;
    ui::TWinControl* focusControl_ = nullptr;  // not owned
    bool flat_ = false;
};

class TQzCustomButtonEdit : public TQzEdit {
    KV_OBJECT(TQzCustomButtonEdit, TQzEdit)
public:
    // Buttons by index: 1 the alternate button, 2 (or any other) the main button.
    static constexpr int kAlt = 1;
    static constexpr int kMain = 2;

    explicit TQzCustomButtonEdit(ui::TComponent* owner);
    ~TQzCustomButtonEdit() override;
    static void Describe(ui::ClassBuilder<TQzCustomButtonEdit>& c);

    TQzButtonPair* Pair() const { return pair_; }
    virtual TQzControlButton* GetButton(int index) const;
    bool GetAllowKeyEdit() const { return allowKeyEdit_; }
    void SetAllowKeyEdit(bool v) { allowKeyEdit_ = v; }
    bool GetHideButtonsOnReadOnly() const { return hideButtonsOnReadOnly_; }
    virtual void SetHideButtonsOnReadOnly(bool v);

    TButtonKind GetKind(int index) const { return kinds_[Slot(index)]; }
    virtual void SetKind(int index, TButtonKind v);
    TShortCut GetShortCut(int index) const { return shortCuts_[Slot(index)]; }
    void SetShortCut(int index, TShortCut v) { shortCuts_[Slot(index)] = v; }
    std::string GetButtonHintText(int index) const { return GetButton(index)->GetHint(); }
    void SetButtonHintText(int index, const std::string& v) { GetButton(index)->SetHint(v); }
    bool GetVisibleOf(int index) const { return GetButton(index)->GetVisible(); }
    void SetVisibleOf(int index, bool v);
    int GetWidthOf(int index) const { return GetButton(index)->GetWidth(); }
    void SetWidthOf(int index, int v);
    int GetNumGlyphs(int index) const { return GetButton(index)->GetNumGlyphs(); }
    void SetNumGlyphs(int index, int v) { GetButton(index)->SetNumGlyphs(v); }
    ui::TBitmap* GetGlyph(int index) const { return GetButton(index)->GetGlyph(); }
    // A glyph of one's own: the kind becomes TButtonKind::bkCustom.
    void SetGlyph(int index, ui::TBitmap* v);
    // The published per-button properties: Button... for the main button, AltBtn... for the alternate.
#define KV_BUTTON_EDIT_ACCESSORS(P, I)                                                      \
    TButtonKind Get##P##Kind() const { return GetKind(I); }                                  \
    void Set##P##Kind(TButtonKind v) { SetKind(I, v); }                                      \
    TShortCut Get##P##ShortCut() const { return GetShortCut(I); }                            \
    void Set##P##ShortCut(TShortCut v) { SetShortCut(I, v); }                                \
    std::string Get##P##Hint() const { return GetButtonHintText(I); }                        \
    void Set##P##Hint(const std::string& v) { SetButtonHintText(I, v); }                     \
    bool Get##P##Visible() const { return GetVisibleOf(I); }                             \
    void Set##P##Visible(bool v) { SetVisibleOf(I, v); }                                 \
    int Get##P##Width() const { return GetWidthOf(I); }                                  \
    void Set##P##Width(int v) { SetWidthOf(I, v); }                                      \
    int Get##P##NumGlyphs() const { return GetNumGlyphs(I); }                                \
    void Set##P##NumGlyphs(int v) { SetNumGlyphs(I, v); }                                    \
    ui::TBitmap* Get##P##Glyph() const { return GetGlyph(I); }                               \
    void Set##P##Glyph(ui::TBitmap* v) { SetGlyph(I, v); }
    KV_BUTTON_EDIT_ACCESSORS(Button, kMain)
    KV_BUTTON_EDIT_ACCESSORS(AltBtn, kAlt)
#undef KV_BUTTON_EDIT_ACCESSORS

    void SetAlignment(ui::TAlignment v) override;
    void SetFlatButtons(bool v) override;
    void SetFrameStyle(TFrameStyle v) override;
    ui::TRect GetEditRect() override;
    virtual void ArrangeButtons();
    virtual void UpdateMargins();

    ui::TNotifyEvent OnAltBtnClick;
    ui::TNotifyEvent OnButtonClick;

protected:
    void CreateWnd() override;
    void Loaded() override;
    void DefineProperties(ui::TFiler& filer) override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void UpdateHotState(HotFlag which, bool value) override;
    void ReadOnlyChanged() override;
    virtual void AltBtnClick(ui::TObject* sender);
    virtual void ButtonClick(ui::TObject* sender);

private:
    static int Slot(int index) { return index == kAlt ? 0 : 1; }
    bool ButtonsHidden() const { return GetReadOnly() && hideButtonsOnReadOnly_; }
    void WMSizeButtonEdit(ui::TMessage& m);
    void WMClipboard(ui::TMessage& m);
    void CMEnterButtonEdit(ui::TMessage& m);
    void CMExitButtonEdit(ui::TMessage& m);
    void CMEnabledChangedButtonEdit(ui::TMessage& m);
    void CMFontChangedButtonEdit(ui::TMessage& m);
    void CMColorChangedButtonEdit(ui::TMessage& m);
    void ApplyKindBitmap(int index);
    bool IsButtonGlyphStored() const { return kinds_[1] == TButtonKind::bkCustom; }
    bool IsAltBtnGlyphStored() const { return kinds_[0] == TButtonKind::bkCustom; }

    TQzButtonPair* pair_ = nullptr;  // owned through the component tree, never written to the form
    bool allowKeyEdit_ = true;
    TButtonKind kinds_[2] = {TButtonKind::bkLookup, TButtonKind::bkLookup};
    TShortCut shortCuts_[2] = {0, 115};  // 115: F4
    bool hideButtonsOnReadOnly_ = true;
    bool shortCutHandled_ = false;
};

class TQzButtonEdit : public TQzCustomButtonEdit {
    KV_OBJECT(TQzButtonEdit, TQzCustomButtonEdit)
public:
    explicit TQzButtonEdit(ui::TComponent* owner) : TQzCustomButtonEdit(owner) {}
    static void Describe(ui::ClassBuilder<TQzButtonEdit>&) {}
};

}  // namespace kit
