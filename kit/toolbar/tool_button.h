// The tool button: the window-less button of the kit's toolbars. It shows an image of an image list (with
// separate hot, pressed and disabled images), an optional caption beside, above or below it, a flat,
// classic or gradient face, stays down in groups, and may drop a popup menu from the whole button or from
// a 14-pixel arrow part (a split button). On a toolbar it takes its size, layout, caption visibility and
// visual style from the toolbar unless the form set them on the button itself.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/base/types.h"
#include "kit/toolbar/toolbar_style.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/alignment.h"
#include "platform/ui/stdctrls/button_layout.h"

namespace kit {

enum TQzToolStyle { tsButton, tsDropDown };
inline const std::vector<std::string> kToolStyleNames{"tsButton", "tsDropDown"};

// The width of the drop-down arrow part.
inline constexpr int kDropDownArrowWidth = 14;

// The image and caption rectangles of a tool button's content (client coordinates).
struct ToolButtonContent {
    TRect image;
    TRect caption;
};
// Lays the image (w × h) and the caption (tw × th, measured) out in r (the client rectangle without the
// arrow part, deflated by 2) by the layout, then shifts both by the alignment. `showCaption`: a shown,
// non-empty caption.
ToolButtonContent LayoutToolButtonContent(const TRect& r, int w, int h, int tw, int th, bool showCaption,
                                          ui::TButtonLayout layout, ui::TAlignment alignment);

class TQzToolButton : public ui::TGraphicControl {
    KV_OBJECT(TQzToolButton, ui::TGraphicControl)
public:
    // The drawn state.
    enum State : std::uint8_t { stUp = 0, stDisabled = 1, stPressed = 2, stDown = 3, stMenuDropped = 4 };

    explicit TQzToolButton(ui::TComponent* owner);
    ~TQzToolButton() override;
    static void Describe(ui::ClassBuilder<TQzToolButton>& c);

    bool GetAllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v);
    ui::TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment v);
    bool GetDown() const { return down_; }
    void SetDown(bool v);
    bool GetFlat() const { return flat_; }
    void SetFlat(bool v);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int v);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    int GetDownIndex() const { return downIndex_; }
    void SetDownIndex(int v);
    int GetDisabledIndex() const { return disabledIndex_; }
    void SetDisabledIndex(int v);
    int GetHotIndex() const { return hotIndex_; }
    void SetHotIndex(int v);
    ui::TCustomImageList* GetImages() const { return images_; }
    void SetImages(ui::TCustomImageList* v);
    ui::TButtonLayout GetLayout() const { return layout_; }
    void SetLayout(ui::TButtonLayout v);
    ui::TPopupMenu* GetDropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(ui::TPopupMenu* v);
    TQzToolStyle GetToolStyle() const { return toolStyle_; }
    void SetToolStyle(TQzToolStyle v);
    bool GetShowCaption() const { return showCaption_; }
    void SetShowCaption(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    TQzVisualStyle GetVisualStyle() const { return visualStyle_; }
    void SetVisualStyle(TQzVisualStyle v);
    TQzGradientColorStyle GetGradientColorStyle() const { return gradientColorStyle_; }
    void SetGradientColorStyle(TQzGradientColorStyle v);
    TColor GetSelectionColorStart() const { return selectionColorStart_; }
    void SetSelectionColorStart(TColor v);
    TColor GetSelectionColorStop() const { return selectionColorStop_; }
    void SetSelectionColorStop(TColor v);
    TColor GetSelectionFrameColor() const { return selectionFrameColor_; }
    void SetSelectionFrameColor(TColor v);
    bool GetUseToolbarButtonLayout() const { return useToolbarButtonLayout_; }
    void SetUseToolbarButtonLayout(bool v);
    bool GetUseToolbarButtonSize() const { return useToolbarButtonSize_; }
    void SetUseToolbarButtonSize(bool v);
    bool GetUseToolbarShowCaption() const { return useToolbarShowCaption_; }
    void SetUseToolbarShowCaption(bool v);
    bool GetUseToolbarVisualStyle() const { return useToolbarVisualStyle_; }
    void SetUseToolbarVisualStyle(bool v);
    // The published Width and Height: a write by the form or by code stops following the toolbar.
    int GetButtonWidth() const { return GetWidth(); }
    void SetButtonWidth(int v);
    int GetButtonHeight() const { return GetHeight(); }
    void SetButtonHeight(int v);

    ui::TNotifyEvent OnDropDown;

    State DrawnState() const { return state_; }
    bool PointerOver() const { return mouseInControl_; }
    // A tsDropDown button with OnClick or an action: only the arrow part drops the menu.
    bool IsSplitButton() const;
    // The image list in use: Images, or the toolbar's when none is set.
    ui::TCustomImageList* ImageListInUse() const;
    // The image and caption rectangles for the present state.
    ToolButtonContent ContentLayout();

    void Click() override;
    void ActionChange(ui::TObject* sender, bool checkDefaults) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void Loaded() override;
    void SetParent(ui::TWinControl* parent) override;
    void DefineProperties(ui::TFiler& filer) override;

    // Stored rules of the form file.
    bool IsDownStored() const;
    bool IsImageIndexStored() const;
    bool IsWidthStored() const;
    bool IsHeightStored() const;
    bool IsShowCaptionStored() const { return !useToolbarShowCaption_; }
    bool IsVisualStyleStored() const { return !useToolbarVisualStyle_; }

protected:
    void AssignTo(ui::TPersistent* dest) const override;
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    // Takes the toolbar's caption visibility, layout, size and style, in that order.
    virtual void UpdateToolbarStyles();
    // The menu drop: OnDropDown, the point by the menu's alignment, the menu.
    virtual void DropDown();
    virtual void DoDropDown();
    void PaintFace(TRect& r);
    void PaintDropDown(const TRect& client);
    void PaintImage(const TRect& image);
    void PaintCaption(const TRect& caption);

private:
    void CMDialogChar(ui::TMessage& m);
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void CMTextChanged(ui::TMessage& m);
    void CMButtonPressed(ui::TMessage& m);
    void CMToolbarShowCaptionChanged(ui::TMessage& m);
    void CMToolbarButtonLayoutChanged(ui::TMessage& m);
    void CMToolbarButtonSizeChanged(ui::TMessage& m);
    void CMToolbarVisualStyleChanged(ui::TMessage& m);
    void ImageListChange(ui::TObject* sender);
    void GrowToImages();
    void HoverSync();
    void BroadcastButtonPressed();
    void SyncState();
    IToolbarStyle* Toolbar() const;
    ui::TCustomAction* LinkedAction() const;
    bool HotLook() const { return visualStyle_ != vsClassic || flat_; }
    bool Themed() const;
    bool Active() const;
    bool InArrowPart(int x) const;
    void ReadLegacyColor(ui::TReader& reader, TColor& target);

    bool allowAllUp_ = false;
    bool down_ = false;
    bool tracking_ = false;
    bool flat_ = true;
    int groupIndex_ = 0;
    int imageIndex_ = -1, downIndex_ = -1, disabledIndex_ = -1, hotIndex_ = -1;
    ui::TCustomImageList* images_ = nullptr;
    std::unique_ptr<ui::TChangeLink> imageChangeLink_;
    ui::TButtonLayout layout_ = ui::blGlyphLeft;
    bool mouseInControl_ = false;
    ui::TPopupMenu* dropDownMenu_ = nullptr;
    std::uint32_t lastDropDownTick_ = 0;
    bool treatAsNormal_ = true;
    TQzToolStyle toolStyle_ = tsButton;
    bool showCaption_ = false;
    bool transparent_ = true;
    bool inDropDown_ = false;
    ui::TAlignment alignment_ = ui::taCenter;
    TQzVisualStyle visualStyle_ = vsWinXP;
    TQzGradientColorStyle gradientColorStyle_ = gcsSystem;
    TColor selectionColorStart_ = gdi::clBtnFace;
    TColor selectionColorStop_ = gdi::clBtnShadow;
    TColor selectionFrameColor_ = gdi::cl3DDkShadow;
    bool useToolbarButtonLayout_ = true;
    bool useToolbarButtonSize_ = true;
    bool useToolbarShowCaption_ = true;
    bool useToolbarVisualStyle_ = true;
    State state_ = stUp;
};

}  // namespace kit
