// The kit's check box and radio button. TQzCustomGlyphButton is their owner-drawn base: a glyph (the
// layer's classic picture, the visual styles, the kit's flat painters, or a custom bitmap strip or image
// list) beside a caption with the 3-D text styles, painted off-screen, optionally transparent over the
// parent, with a read-only mode, hot tracking, a frame controller link and auto size. TQzRadioButton
// checks itself and unchecks its sibling radio buttons; TQzCustomCheckBox cycles through unchecked, grayed
// and checked; an action drives Checked without a click.
#pragma once

#include <memory>

#include "kit/buttons/button.h"
#include "kit/base/types.h"
#include "kit/services/frame_controller.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/stdctrls/buttons.h"

namespace kit {

using ui::TCheckBoxState;

class TQzCustomGlyphButton : public TQzCustomButton, public IFrameControllerClient {
    KV_OBJECT(TQzCustomGlyphButton, TQzCustomButton)
public:
    explicit TQzCustomGlyphButton(ui::TComponent* owner);
    ~TQzCustomGlyphButton() override;
    static void Describe(ui::ClassBuilder<TQzCustomGlyphButton>& c);

    ui::TLeftRight GetAlignment() const { return alignment_; }
    void SetAlignment(ui::TLeftRight v);
    void SetAutoSize(bool v) override;
    ui::TColor GetFrameColor() const { return frameColor_; }
    void SetFrameColor(ui::TColor v);
    ui::TBitmap* GetCustomGlyphs() const { return customGlyphs_.get(); }
    void SetCustomGlyphs(ui::TBitmap* v);
    ui::TCustomImageList* GetCustomGlyphImages() const { return customGlyphImages_; }
    void SetCustomGlyphImages(ui::TCustomImageList* v);
    bool GetUseCustomGlyphs() const { return useCustomGlyphs_; }
    void SetUseCustomGlyphs(bool v);
    ui::TColor GetTransparentColor() const { return transparentColor_; }
    void SetTransparentColor(ui::TColor v);
    ui::TColor GetWinMaskColor() const { return winMaskColor_; }
    void SetWinMaskColor(ui::TColor v);
    ui::TColor GetFillColor() const { return fillColor_; }
    void SetFillColor(ui::TColor v);
    ui::TColor GetFocusColor() const { return focusColor_; }
    void SetFocusColor(ui::TColor v);
    ui::TColor GetDisabledColor() const { return disabledColor_; }
    void SetDisabledColor(ui::TColor v);
    bool GetReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool v);
    bool GetReadOnlyColorOnFocus() const { return readOnlyColorOnFocus_; }
    void SetReadOnlyColorOnFocus(bool v);
    ui::TColor GetReadOnlyColor() const { return readOnlyColor_; }
    void SetReadOnlyColor(ui::TColor v);
    bool GetTabOnEnter() const { return tabOnEnter_; }
    void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
    TQzButtonHotTrackStyle GetHotTrackStyle() const { return hotTrackStyle_; }
    void SetHotTrackStyle(TQzButtonHotTrackStyle v);
    TQzFrameController* GetFrameController() const { return frameController_; }
    void SetFrameController(TQzFrameController* v);
    TQzFrameControllerNotifications GetFrameControllerNotifications() const { return notifications_; }
    void SetFrameControllerNotifications(TQzFrameControllerNotifications v) { notifications_ = v; }
    void SetTransparent(bool v) override;

    // Checked: nothing here; the radio button and the check box have it.
    virtual bool GetChecked() const { return false; }
    virtual void SetChecked(bool) {}
    // Whether Checked is written: not while an action link drives it.
    bool IsCheckedStored() const;

    void ApplyFrameController() override;
    int GlyphWidth() const { return glyphWidth_; }
    int GlyphHeight() const { return glyphHeight_; }
    int NumGlyphs() const { return numGlyphs_; }
    // The glyph's top-left corner in the control.
    ui::TPoint GlyphPos();
    // The caption's rectangle (without the glyph column).
    ui::TRect TextRect();
    void Loaded() override;
    void DefineProperties(ui::TFiler& filer) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void ActionChange(ui::TObject* sender, bool checkDefaults) override;
    // Set while an action link writes Checked: no click results.
    bool ClicksDisabled() const { return clicksDisabled_; }
    void SetClicksDisabled(bool v) { clicksDisabled_ = v; }

protected:
    void CreateWnd() override;
    void Paint() override;
    void PaintBackground(gdi::HDC dc) override;
    void PressedChanged() override { Invalidate(); }
    void FocusChanged() override { Invalidate(); }
    ui::TRect HotRect() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void KeyPress(char32_t& key) override;
    // Draws the glyph into a glyph-sized canvas (abstract).
    virtual void RenderGlyph(ui::TCanvas& canvas) = 0;
    // Finishes a transparent glyph drawn without themes (nothing here).
    virtual void FinishGlyph(ui::TCanvas&) {}
    // Copies cell `index` of the custom strip into the canvas at (0, 0).
    void CopyCell(ui::TCanvas& canvas, int index);
    // The colours of the kit's flat glyph painters.
    void HotColors(ui::TColor& start, ui::TColor& stop) const;
    // 3 disabled, 1 pressed, 2 hot, 0 normal.
    int GlyphKind() const;
    void AdjustBounds();
    // The glyph source is evaluated again (after CustomGlyphs or CustomGlyphImages changed).
    void GlyphSourceChanged();
    bool PressedWithMouse() const { return pressedWithMouse_; }
    void SetKeyToggle(bool v) { keyToggle_ = v; }
    bool KeyToggle() const { return keyToggle_; }

    ui::TLeftRight alignment_ = ui::taRightJustify;
    ui::TColor frameColor_;
    int glyphWidth_ = 13, glyphHeight_ = 13;
    int numGlyphs_ = 2;
    std::unique_ptr<ui::TBitmap> customGlyphs_;
    ui::TCustomImageList* customGlyphImages_ = nullptr;
    bool useCustomGlyphs_ = false;
    ui::TColor transparentColor_;
    ui::TColor winMaskColor_;
    ui::TColor fillColor_;
    ui::TColor focusColor_;
    ui::TColor disabledColor_;
    bool readOnly_ = false;
    bool readOnlyColorOnFocus_ = false;
    ui::TColor readOnlyColor_;
    bool tabOnEnter_ = false;
    TQzButtonHotTrackStyle hotTrackStyle_ = htsInterior;

private:
    void WMEraseBkgndGlyph(ui::TMessage& m);
    void WMSize(ui::TMessage& m);
    void CMEnabledChangedGlyph(ui::TMessage& m);
    void CMColorChanged(ui::TMessage& m);
    void CMParentColorChanged(ui::TMessage& m);
    void CMTextChangedGlyph(ui::TMessage& m);
    void CMFontChanged(ui::TMessage& m);
    void ImagesChanged(ui::TObject*);
    void StripChanged(ui::TObject*);
    void PaintGlyph(ui::TCanvas& canvas, ui::TPoint at);

    bool clicksDisabled_ = false;
    bool keyToggle_ = false;
    TQzFrameController* frameController_ = nullptr;
    TQzFrameControllerNotifications notifications_ = kAllFrameControllerNotifications;
    std::unique_ptr<ui::TChangeLink> imagesLink_;
    std::unique_ptr<ui::TBitmap> background_;
    bool backgroundOutdated_ = true;
    bool pressedWithMouse_ = false;
};

class TQzRadioButton : public TQzCustomGlyphButton {
    KV_OBJECT(TQzRadioButton, TQzCustomGlyphButton)
public:
    explicit TQzRadioButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzRadioButton>& c);
    bool GetChecked() const override { return checked_; }
    void SetChecked(bool v) override;
    void SetReadOnly(bool v) override;

protected:
    void ButtonClick() override;
    void RenderGlyph(ui::TCanvas& canvas) override;
    void FinishGlyph(ui::TCanvas& canvas) override;

private:
    void CMDialogKey(ui::TMessage& m);
    void CMDialogChar(ui::TMessage& m);
    void WMSetFocusRadio(ui::TMessage& m);
    void WMLButtonDblClk(ui::TMessage& m);
    void BMGetCheck(ui::TMessage& m);
    bool checked_ = false;
};

class TQzCustomCheckBox : public TQzCustomGlyphButton {
    KV_OBJECT(TQzCustomCheckBox, TQzCustomGlyphButton)
public:
    explicit TQzCustomCheckBox(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzCustomCheckBox>& c);
    bool GetAllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    TCheckBoxState GetState() const { return state_; }
    void SetState(TCheckBoxState v);
    bool GetChecked() const override { return state_ == ui::cbChecked; }
    void SetChecked(bool v) override { SetState(v ? ui::cbChecked : ui::cbUnchecked); }

protected:
    void ButtonClick() override;
    void RenderGlyph(ui::TCanvas& canvas) override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyUp(ui::WORD& key, ui::TShiftState shift) override;
    void DoExit() override;

private:
    void CMDialogChar(ui::TMessage& m);
    void BMGetCheck(ui::TMessage& m);
    bool allowGrayed_ = false;
    TCheckBoxState state_ = ui::cbUnchecked;
};

class TQzCheckBox : public TQzCustomCheckBox {
    KV_OBJECT(TQzCheckBox, TQzCustomCheckBox)
public:
    using TQzCustomCheckBox::TQzCustomCheckBox;
};

}  // namespace kit
