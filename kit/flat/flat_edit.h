// The flat edit (module FlatEdits): a single-line edit without the system border that paints its own
// three-pixel border in the non-client area, in a flat colour while idle and in a focused colour while
// it has the focus or the mouse is over it. The spin edits derive from TCustomFlatEdit.
#pragma once

#include "kit/flat/flat_utils.h"
#include "platform/ui/stdctrls/edits.h"

namespace kit::flat {

class TCustomFlatEdit : public ui::TCustomEdit {
    KV_OBJECT(TCustomFlatEdit, ui::TCustomEdit)
public:
    explicit TCustomFlatEdit(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TCustomFlatEdit>& c);

    TColor GetColorFocused() const { return colorFocused_; }
    void SetColorFocused(TColor v);
    TColor GetColorBorder() const { return colorBorder_; }
    void SetColorBorder(TColor v);
    TColor GetColorFlat() const { return colorFlat_; }
    // Also turns the parent-colour flag off.
    void SetColorFlat(TColor v);
    // The flat edit's own parent-colour flag: ColorFlat follows the parent's colour.
    bool GetParentColor() const { return parentColorFlat_; }
    // ColorFlat is written only for an edit that does not follow its parent: read after ParentColor (which
    // keeps its inherited place ahead of it), its writer would turn the flag off again.
    bool IsColorFlatStored() const { return !parentColorFlat_; }
    void SetParentColor(bool v);
    TAdvColors GetAdvColorFocused() const { return advColorFocused_; }
    void SetAdvColorFocused(TAdvColors v);
    TAdvColors GetAdvColorBorder() const { return advColorBorder_; }
    void SetAdvColorBorder(TAdvColors v);
    bool GetUseAdvColors() const { return useAdvColors_; }
    void SetUseAdvColors(bool v);

    // The height becomes the font's text-metric height plus 6.
    void FitHeightToFont();
    // The three rings of the border from the outside in: border, flat, flat while idle; border,
    // focused, focused otherwise. Also sets Color to the flat or the focused colour.
    void PaintFlatBorder();
    bool MouseInControl() const { return mouseIn_; }
    void Loaded() override;

protected:
    void CreateParams(ui::TCreateParams& params) override;
    // With UseAdvColors: the focused and border colours from ColorFlat.
    void ApplyAdvancedColors();
    // The text metrics of the control's font.
    int FontHeight();

private:
    void WMNCCalcSize(ui::TMessage& m);
    void WMNCPaint(ui::TMessage& m);
    void WMFocus(ui::TMessage& m);
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void CMEnabledChanged(ui::TMessage& m);
    void CMFontChanged(ui::TMessage& m);
    void CMParentColorChanged(ui::TMessage& m);
    void Redraw();

    TColor colorFocused_ = gdi::clWhite;
    TColor colorBorder_ = TColor(0x8396A0);
    TColor colorFlat_ = TColor(0xE1EAEB);
    bool parentColorFlat_ = true;
    TAdvColors advColorFocused_ = 10;
    TAdvColors advColorBorder_ = 50;
    bool useAdvColors_ = false;
    bool mouseIn_ = false;
    bool losingFocus_ = false;
};

class TFlatEdit : public TCustomFlatEdit {
    KV_OBJECT(TFlatEdit, TCustomFlatEdit)
public:
    explicit TFlatEdit(ui::TComponent* owner) : TCustomFlatEdit(owner) {}
    static void Describe(ui::ClassBuilder<TFlatEdit>&) {}
};

}  // namespace kit::flat
