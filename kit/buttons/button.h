// The kit's owner-drawn push buttons: TQzCustomButton, the windowed base that tracks the mouse, the
// keyboard focus and the pointer and draws captions with the kit's 3-D text styles; TQzButton, the push
// button with classic or flat hot-tracking face, default and cancel roles, modal result and grouped
// stay-down behaviour with an optional checkered down pattern.
#pragma once

#include <cstdint>
#include <string>

#include "kit/buttons/button_types.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/stdctrls/alignment.h"

namespace kit {

class TQzCustomButton : public ui::TCustomControl {
    KV_OBJECT(TQzCustomButton, ui::TCustomControl)
public:
    explicit TQzCustomButton(ui::TComponent* owner);
    ~TQzCustomButton() override;
    static void Describe(ui::ClassBuilder<TQzCustomButton>& c);

    TAlignmentVertical GetAlignmentVertical() const { return alignmentVertical_; }
    void SetAlignmentVertical(TAlignmentVertical v);
    ui::TColor GetHotTrackColor() const { return hotTrackColor_; }
    void SetHotTrackColor(ui::TColor v);
    TQzHotTrackColorType GetHotTrackColorType() const { return hotTrackColorType_; }
    void SetHotTrackColorType(TQzHotTrackColorType v);
    ui::TColor GetHighlightColor() const { return highlightColor_; }
    void SetHighlightColor(ui::TColor v);
    bool GetLightTextStyle() const { return lightTextStyle_; }
    void SetLightTextStyle(bool v);
    TTextStyle GetTextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle v);
    ui::TColor GetTextHighlightColor() const { return textHighlightColor_; }
    void SetTextHighlightColor(ui::TColor v);
    ui::TColor GetTextShadowColor() const { return textShadowColor_; }
    void SetTextShadowColor(ui::TColor v);
    int GetTextShadowDepth() const { return textShadowDepth_; }
    void SetTextShadowDepth(int v);
    bool GetHotTrack() const { return hotTrack_; }
    virtual void SetHotTrack(bool v);
    bool GetThemeAware() const { return themeAware_; }
    void SetThemeAware(bool v);
    bool GetTransparent() const { return transparent_; }
    virtual void SetTransparent(bool v);

    // State read by painters, descendants and tests.
    bool MouseInControl() const { return mouseInControl_; }
    bool ShowingPressed() const { return pressed_; }
    bool Tracking() const { return tracking_; }
    // Themes (visual styles) in use: ThemeAware and the platform reports them on. The layer has no
    // visual styles (they are always off), so the classic and flat paths are the ones that run.
    virtual bool UseThemes() const;

    // Draws the caption with vertical alignment, the 3-D text style and the disabled colour rule.
    virtual void PaintCaption(ui::TCanvas& canvas, ui::TRect r, unsigned format);

protected:
    // Paints what lies under a transparent button into dc (nothing here).
    virtual void PaintBackground(gdi::HDC dc);
    // The pressed look changed.
    virtual void PressedChanged() {}
    // The focus came or went.
    virtual void FocusChanged() { Invalidate(); }
    // What to repaint when the pointer enters or leaves.
    virtual ui::TRect HotRect() { return GetClientRect(); }
    // A click by the mouse or the keyboard.
    virtual void ButtonClick() = 0;
    void SetShowingPressed(bool v) { pressed_ = v; }
    // Repaints part of the client area (without erasing).
    void InvalidateClient(const ui::TRect& r, bool erase);

    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

    bool tracking_ = false;
    bool hotTrack_ = false;
    bool mouseInControl_ = false;
    bool pressed_ = false;
    bool transparent_ = false;
    bool themeAware_ = true;

private:
    void WMSetFocus(ui::TMessage& m);
    void WMKillFocus(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    void CMEnabledChanged(ui::TMessage& m);
    void CMTextChanged(ui::TMessage& m);
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);

    TAlignmentVertical alignmentVertical_ = avCenter;
    ui::TColor hotTrackColor_ = 0x149BF0;
    TQzHotTrackColorType hotTrackColorType_ = htctActual;
    ui::TColor highlightColor_;
    bool lightTextStyle_ = false;
    TTextStyle textStyle_ = tsNormal;
    ui::TColor textHighlightColor_;
    ui::TColor textShadowColor_;
    int textShadowDepth_ = 2;
};

class TQzButton : public TQzCustomButton {
    KV_OBJECT(TQzButton, TQzCustomButton)
public:
    explicit TQzButton(ui::TComponent* owner);
    ~TQzButton() override;
    static void Describe(ui::ClassBuilder<TQzButton>& c);

    ui::TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment v);
    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    bool GetCancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    bool GetDefault() const { return default_; }
    void SetDefault(bool v);
    bool GetDropDownOnEnter() const { return dropDownOnEnter_; }
    void SetDropDownOnEnter(bool v) { dropDownOnEnter_ = v; }
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    bool GetDown() const { return down_; }
    void SetDown(bool v);
    ui::TColor GetFrameColor() const { return frameColor_; }
    void SetFrameColor(ui::TColor v);
    int GetModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    bool GetShowDownPattern() const { return showDownPattern_; }
    void SetShowDownPattern(bool v);
    bool GetShowFocusRect() const { return showFocusRect_; }
    void SetShowFocusRect(bool v);
    void SetHotTrack(bool v) override;

    // The button Enter clicks: the focused push button, or the Default one when the focus is elsewhere.
    bool Active() const { return active_; }
    // True while the click runs.
    bool Clicking() const { return clicking_; }
    // 0 up, 3 down (a grouped button that is Down).
    int DrawnState() const { return state_; }
    // Sets the parent form's ModalResult, then OnClick or the action.
    void Click() override;
    void DefineProperties(ui::TFiler& filer) override;

protected:
    void CreateWnd() override;
    void Paint() override;
    void PaintBackground(gdi::HDC dc) override;
    void PressedChanged() override { Invalidate(); }
    void ButtonClick() override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyUp(ui::WORD& key, ui::TShiftState shift) override;
    // Where the caption goes.
    virtual ui::TRect CaptionRect();
    // Draws the caption (and, in descendants, the picture).
    virtual void PaintContent(ui::TCanvas& canvas);
    // True while an Enter key click runs with DropDownOnEnter False.
    bool EnterWithoutDropDown() const { return enterWithoutDropDown_; }
    bool GroupedDownOrPressed() const { return (groupIndex_ != 0 && down_) || pressed_; }

private:
    void CMDialogKey(ui::TMessage& m);
    void CMDialogChar(ui::TMessage& m);
    void CMFocusChanged(ui::TMessage& m);
    void WMKillFocusButton(ui::TMessage& m);
    void CMButtonGroupPressed(ui::TMessage& m);
    void BroadcastGroup();
    void PaintFlatFace(ui::TCanvas& canvas, ui::TRect& r);
    void PaintClassicFace(ui::TCanvas& canvas, ui::TRect& r);

    ui::TAlignment alignment_ = ui::taCenter;
    bool clicking_ = false;
    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    int modalResult_ = 0;
    bool keyToggle_ = false;
    bool allowAllUp_ = false;
    bool down_ = false;
    int groupIndex_ = 0;
    bool showDownPattern_ = true;
    bool showFocusRect_ = true;
    bool dropDownOnEnter_ = true;
    ui::TColor frameColor_;
    int state_ = 0;
    bool enterWithoutDropDown_ = false;
};

// The 8 x 8 down pattern of a grouped button: pixels whose row and column have the same parity are
// clSilver (clGray when the colour is clSilver), the others the colour. The caller deletes the bitmap.
gdi::HBITMAP MakeDownPattern(ui::TColor color);

}  // namespace kit
