// The flat speed button (module FlatSpeedButtons): a windowless push button drawn flat, with a
// one-pixel border raised while the mouse is over it and sunken while it is pressed, a glyph of up to
// four images and a caption. It can be a group button (the down state shared within a group of its
// parent) and closes a modal form with its ModalResult. The auto-repeat button of the spin button
// derives from it.
#pragma once

#include <memory>

#include "kit/flat/flat_utils.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"

namespace kit::flat {

// The button's state; the numbers are its glyph order.
enum TFlatButtonState { bsUp = 0, bsDisabled = 1, bsDown = 2, bsExclusive = 3 };

class TFlatSpeedButton : public ui::TGraphicControl {
    KV_OBJECT(TFlatSpeedButton, ui::TGraphicControl)
public:
    explicit TFlatSpeedButton(ui::TComponent* owner);
    ~TFlatSpeedButton() override;
    static void Describe(ui::ClassBuilder<TFlatSpeedButton>& c);

    TTransparentMode GetTransparentMode() const { return transparentMode_; }
    void SetTransparentMode(TTransparentMode v);
    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    // The colours by index: 0 focused, 1 down, 2 border, 3 highlight, 4 shadow.
    TColor GetColors(int index) const { return colors_[index]; }
    void SetColors(int index, TColor v);
    TColor GetColorFocused() const { return colors_[0]; }
    void SetColorFocused(TColor v) { SetColors(0, v); }
    TColor GetColorDown() const { return colors_[1]; }
    void SetColorDown(TColor v) { SetColors(1, v); }
    TColor GetColorBorder() const { return colors_[2]; }
    void SetColorBorder(TColor v) { SetColors(2, v); }
    TColor GetColorHighLight() const { return colors_[3]; }
    void SetColorHighLight(TColor v) { SetColors(3, v); }
    TColor GetColorShadow() const { return colors_[4]; }
    void SetColorShadow(TColor v) { SetColors(4, v); }
    TAdvColors GetAdvColorFocused() const { return advColors_[0]; }
    void SetAdvColorFocused(TAdvColors v) { SetAdvColors(0, v); }
    TAdvColors GetAdvColorDown() const { return advColors_[1]; }
    void SetAdvColorDown(TAdvColors v) { SetAdvColors(1, v); }
    TAdvColors GetAdvColorBorder() const { return advColors_[2]; }
    void SetAdvColorBorder(TAdvColors v) { SetAdvColors(2, v); }
    bool GetUseAdvColors() const { return useAdvColors_; }
    void SetUseAdvColors(bool v);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    bool GetDown() const { return down_; }
    void SetDown(bool v);
    ui::TBitmap* GetGlyph() const { return glyph_.get(); }
    // Copies the bitmap; a glyph whose width is a whole multiple of its height sets NumGlyphs to the
    // quotient (1 when it exceeds 4).
    void SetGlyph(ui::TBitmap* v);
    TButtonLayout GetLayout() const { return layout_; }
    void SetLayout(TButtonLayout v);
    int GetMargin() const { return margin_; }
    // Values below −1 are ignored.
    void SetMargin(int v);
    TNumGlyphs GetNumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(TNumGlyphs v);
    ui::TModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(ui::TModalResult v) { modalResult_ = v; }
    int GetSpacing() const { return spacing_; }
    void SetSpacing(int v);

    TFlatButtonState GetState() const { return state_; }
    bool MouseInControl() const { return mouseIn_; }
    // The results of the last layout (Paint).
    gdi::POINT GlyphPos() const { return glyphPos_; }
    gdi::RECT CaptionRect() const { return captionRect_; }

    // Sets the parent form's modal result, then the usual click.
    void Click() override;
    void Loaded() override;
    // The action's caption, state and click come through the class library's link; an action image
    // becomes the glyph of a button that has none.
    void ActionChange(ui::TObject* sender, bool checkDefaults) override;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void SetState(TFlatButtonState s) { state_ = s; }
    bool Dragging() const { return dragging_; }
    // With UseAdvColors: the focused, down and border colours from Color.
    void ApplyAdvancedColors();

private:
    friend struct HoverTimer;
    void SetAdvColors(int index, TAdvColors v);
    // Tells the buttons of the group (CM_BUTTONPRESSED to the parent's controls).
    void UpdateExclusive();
    void StartHover();
    void EndHover();
    // Hovers again when the cursor is over the button.
    void UpdateTracking();
    void CMButtonPressed(ui::TMessage& m);
    void CMDialogChar(ui::TMessage& m);
    void CMEnabledChanged(ui::TMessage& m);
    void CMRepaint(ui::TMessage& m);
    void CMParentColorChanged(ui::TMessage& m);
    void WMLButtonDblClk(ui::TMessage& m);

    std::unique_ptr<ui::TBitmap> glyph_;
    TNumGlyphs numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphTop;
    int margin_ = -1;
    int spacing_ = 4;
    TColor colors_[5] = {TColor(0xE1EAEB), TColor(0xC5D6D9), TColor(0x8396A0), gdi::clWhite, gdi::clBlack};
    TAdvColors advColors_[3] = {10, 10, 50};
    bool useAdvColors_ = false;
    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    ui::TModalResult modalResult_ = 0;
    TTransparentMode transparentMode_ = tmNone;
    TFlatButtonState state_ = bsUp;
    bool dragging_ = false;
    bool mouseIn_ = false;
    gdi::POINT glyphPos_{0, 0};
    gdi::RECT captionRect_{0, 0, 0, 0};
};

}  // namespace kit::flat
