// The toolbar: a panel that lays its controls out in rows (columns when vertical) in the order of its own
// control list, wraps them or cuts them off behind an overflow chevron, sizes itself to its rows, styles
// its divider line by its alignment and pushes its button size, layout, caption visibility and visual
// style to its tool buttons. The chevron offers the cut-off tool buttons in a popup.
#pragma once

#include <memory>
#include <optional>

#include "kit/panels/panel.h"
#include "kit/services/frame_controller.h"
#include "kit/toolbar/toolbar_controls.h"
#include "kit/toolbar/toolbar_layout.h"
#include "kit/toolbar/toolbar_style.h"
#include "kit/toolbar/tool_button.h"
#include "platform/ui/imagelist.h"

namespace kit {

class TQzToolbarPopupButton;
class TQzPopupPanel;

enum TQzToolbarTextOptions { ttoNoTextLabels, ttoShowTextLabels, ttoSelectiveTextOnRight, ttoCustom };
inline const std::vector<std::string> kToolbarTextOptionsNames{"ttoNoTextLabels", "ttoShowTextLabels",
                                                               "ttoSelectiveTextOnRight", "ttoCustom"};

// The overflow chevron's width at the toolbar's right edge.
inline constexpr int kChevronWidth = 14;

class TQzToolbar : public TQzCustomPanel, public IToolbarStyle {
    KV_OBJECT(TQzToolbar, TQzCustomPanel)
public:
    explicit TQzToolbar(ui::TComponent* owner);
    ~TQzToolbar() override;
    static void Describe(ui::ClassBuilder<TQzToolbar>& c);

    ui::TAlign GetToolbarAlign() const { return GetAlign(); }
    void SetToolbarAlign(ui::TAlign v);
    bool GetAutoResize() const { return autoResize_; }
    void SetAutoResize(bool v);
    bool GetAutoStyle() const { return autoStyle_; }
    // Switched on outside loading, the frame follows the alignment at once: a frame of its own beside
    // AutoStyle would be replaced when a form holding it is loaded.
    void SetAutoStyle(bool v);
    bool IsAutoStyleStored() const;
    ui::TBitmap* GetBackground() const { return background_.get(); }
    void SetBackground(ui::TBitmap* v);
    ui::TCustomImageList* GetImages() const override { return images_; }
    void SetImages(ui::TCustomImageList* v);
    TOrientation GetOrientation() const { return orientation_; }
    void SetOrientation(TOrientation v);
    int GetRowHeight() const { return rowHeight_; }
    void SetRowHeight(int v);
    bool GetShowDivider() const { return showDivider_; }
    void SetShowDivider(bool v);
    bool GetShowButtonCaptions() const override { return showButtonCaptions_; }
    void SetShowButtonCaptions(bool v);
    ui::TButtonLayout GetButtonLayout() const override { return buttonLayout_; }
    void SetButtonLayout(ui::TButtonLayout v);
    int GetButtonWidth() const override { return buttonWidth_; }
    void SetButtonWidth(int v);
    int GetButtonHeight() const override { return buttonHeight_; }
    void SetButtonHeight(int v);
    TQzToolbarTextOptions GetTextOptions() const { return textOptions_; }
    void SetTextOptions(TQzToolbarTextOptions v);
    bool GetWrapControls() const { return wrapControls_; }
    void SetWrapControls(bool v);
    int GetMargin() const { return margin_; }
    void SetMargin(int v);
    int GetTopMargin() const { return topMargin_; }
    void SetTopMargin(int v);
    TQzCustomizeCaptions* GetCustomizeCaptions() const { return customizeCaptions_.get(); }
    void SetCustomizeCaptions(TQzCustomizeCaptions* v) { customizeCaptions_->Assign(v); }
    // Held for a customisation dialog this system does not have; nothing reads it.
    TQzRegIniFile* GetRegIniFile() const { return regIniFile_; }
    void SetRegIniFile(TQzRegIniFile* v);
    ui::TBiDiMode GetToolbarBiDiMode() const { return GetBiDiMode(); }
    void SetToolbarBiDiMode(ui::TBiDiMode v);
    TQzVisualStyle GetVisualStyle() const override { return TQzCustomPanel::GetVisualStyle(); }
    TQzGradientColorStyle GetGradientColorStyle() const override { return TQzCustomPanel::GetGradientColorStyle(); }
    void SetVisualStyle(TQzVisualStyle v) override;
    void SetGradientColorStyle(TQzGradientColorStyle v) override;
    void SetBorderInner(TFrameStyleEx v) override;
    void SetBorderOuter(TFrameStyleEx v) override;
    void SetBorderSides(TSides v) override;

    bool GetShowChevron() const { return showChevron_; }
    TQzToolbarPopupButton* Chevron() const { return chevron_; }
    TQzToolbarControlList& ToolbarControls() { return *controls_; }
    // ShowButtonCaptions, ButtonWidth and ButtonHeight at once; RowHeight follows the button's extent.
    void SetButtonSizes(int width, int height, bool showCaptions);
    void PositionControls();

    ui::TNotifyEvent OnVisibleChanged;

    void DefineProperties(ui::TFiler& filer) override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void SetParent(ui::TWinControl* parent) override;
    void AlignControls(ui::TControl* control, ui::TRect& r) override;
    void ChangeScale(int m, int d) override;
    TPoint GetInvalidationMargin() override;

protected:
    void Paint() override;
    void DrawCaption(TRect r) override;
    virtual void ApplyAlignStyle(ui::TAlign align);
    virtual void CheckAutoResize(bool& value);
    virtual void DoVisibleChanged();

private:
    void CMVisibleChanged(ui::TMessage& m);
    void CMControlChange(ui::TMessage& m);
    void SetShowChevron(bool v);
    void UpdateChevronBounds();
    void NotifyParentResize();
    void BackgroundChanged(ui::TObject*) { Invalidate(); }
    void ImagesChanged(ui::TObject* sender);
    void ButtonStyleChanged(std::uint32_t msg);

    bool autoResize_ = true;
    bool autoStyle_ = true;
    std::unique_ptr<ui::TBitmap> background_;
    ui::TCustomImageList* images_ = nullptr;
    std::unique_ptr<ui::TChangeLink> imageChangeLink_;
    TOrientation orientation_ = orHorizontal;
    int rowHeight_ = 25;
    bool showDivider_ = true;
    bool showButtonCaptions_ = false;
    ui::TButtonLayout buttonLayout_ = ui::blGlyphLeft;
    int buttonWidth_ = 25, buttonHeight_ = 25;
    TQzToolbarTextOptions textOptions_ = ttoNoTextLabels;
    bool updatingTextOptions_ = false;
    bool wrapControls_ = true;
    TQzToolbarPopupButton* chevron_ = nullptr;
    bool showChevron_ = false;
    std::unique_ptr<TQzCustomizeCaptions> customizeCaptions_;
    std::unique_ptr<TQzToolbarControlList> controls_;
    TQzRegIniFile* regIniFile_ = nullptr;
    int margin_ = 4, topMargin_ = 2;
    bool positioning_ = false;
    // The last listed control when the last layout cut it off: where it stands and where it was laid.
    struct CutControl {
        TControl* control;
        int cutLeft, top, laidLeft;
    };
    std::optional<CutControl> cutLast_;
};

// ---- the overflow chevron ------------------------------------------------------------------------------
// A 14-pixel button at the right edge of a toolbar that does not wrap. Clicking it drops a popup with a
// second toolbar holding copies of the tool buttons that are cut off; picking a copy closes the popup and
// clicks the button it was copied from.
class TQzToolbarPopupButton : public ui::TCustomControl {
    KV_OBJECT(TQzToolbarPopupButton, ui::TCustomControl)
public:
    explicit TQzToolbarPopupButton(ui::TComponent* owner);
    ~TQzToolbarPopupButton() override;
    static void Describe(ui::ClassBuilder<TQzToolbarPopupButton>& c);

    TQzToolbar* Toolbar() const { return toolbar_; }
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool Pressed() const { return pressed_; }
    bool IsDown() const { return down_; }
    TQzToolButton* SelectedButton() const { return selectedButton_; }
    void SetSelectedButton(TQzToolButton* b) { selectedButton_ = b; }
    // The popup of the cut-off buttons; returns when it has closed, after clicking the chosen button.
    void ShowOverflowPopup();
    // The popup panel while it shows (tests and the copies reach it).
    TQzPopupPanel* OverflowPanel() const { return panel_; }

protected:
    void Paint() override;
    virtual void DrawBackground(TRect r, bool pressed);
    virtual void DrawGlyph(TRect r);
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }
    TQzToolbar* toolbar_ = nullptr;
    TColor frameColor_ = gdi::clBtnShadow;
    bool pressed_ = false;
    bool down_ = false;
    TQzToolButton* selectedButton_ = nullptr;
    TQzPopupPanel* panel_ = nullptr;
};

// A copy of a cut-off tool button in the chevron's popup.
class TQzPopupToolButton : public TQzToolButton {
    KV_OBJECT(TQzPopupToolButton, TQzToolButton)
public:
    // The owner must be a toolbar (EInvalidCast otherwise).
    explicit TQzPopupToolButton(ui::TComponent* owner);
    void Assign(const ui::TPersistent* source) override;
    void Click() override;
    void SetPopupButton(TQzToolbarPopupButton* chevron) { popupButton_ = chevron; }
    TQzToolButton* MappedButton() const { return mapped_; }

private:
    TQzToolbar* toolbar_;
    TQzToolButton* mapped_ = nullptr;
    TQzToolbarPopupButton* popupButton_ = nullptr;
};

// Registers the toolbar folder's classes for the form files (idempotent).
void RegisterToolbarClasses();

}  // namespace kit
