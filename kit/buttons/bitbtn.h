// TQzBitBtn, the push button with a picture (a glyph of up to four cells, or an image of an image list)
// beside its caption, and a Kind that makes it a standard OK, Cancel, Help, Yes, No, Close, Abort,
// Retry, Ignore or All button; TQzMenuButton, a picture button that drops a popup menu below itself
// through the layer's menu driver and draws a small arrow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/buttons/button.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"

namespace kit {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
inline const std::vector<std::string> kButtonLayoutNames{"blGlyphLeft", "blGlyphRight", "blGlyphTop",
                                                         "blGlyphBottom"};
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
inline const std::vector<std::string> kBitBtnKindNames{"bkCustom", "bkOK",    "bkCancel", "bkHelp",
                                                       "bkYes",    "bkNo",    "bkClose",  "bkAbort",
                                                       "bkRetry",  "bkIgnore", "bkAll"};

// One row of the kinds' table.
struct BitBtnKindInfo {
    const char* resource;  // the glyph's resource name ("" for bkCustom)
    const char* caption;
    bool isDefault;
    bool isCancel;
    int modalResult;
};
const BitBtnKindInfo& KindInfo(TBitBtnKind kind);
// The resource a kind's glyph is loaded from: kit/resources/buttons/<resource>.png.
std::string KindGlyphResource(TBitBtnKind kind);

class TQzBitBtn : public TQzButton {
    KV_OBJECT(TQzBitBtn, TQzButton)
public:
    explicit TQzBitBtn(ui::TComponent* owner);
    ~TQzBitBtn() override;
    static void Describe(ui::ClassBuilder<TQzBitBtn>& c);

    ui::TBitmap* GetGlyph() const { return glyph_.get(); }
    // Assigns the picture; it counts as the user's own glyph (the Kind stops being kept).
    void SetGlyph(ui::TBitmap* v);
    TButtonLayout GetLayout() const { return layout_; }
    void SetLayout(TButtonLayout v);
    // A Kind other than bkCustom is kept only while Default, Cancel, ModalResult and the glyph are the
    // kind's own; otherwise it reads as bkCustom.
    TBitBtnKind GetKind() const;
    void SetKind(TBitBtnKind v);
    int GetMargin() const { return margin_; }
    // Values below -1 are ignored; -1 centres picture and caption together.
    void SetMargin(int v);
    int GetNumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v);
    int GetSpacing() const { return spacing_; }
    void SetSpacing(int v);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    int GetDisabledIndex() const { return disabledIndex_; }
    void SetDisabledIndex(int v);
    ui::TCustomImageList* GetImages() const { return images_; }
    void SetImages(ui::TCustomImageList* v);

    bool IsCustom() const { return GetKind() == bkCustom; }
    bool IsCaptionStored() const;
    // Picture size and rectangles (public for the layout tests).
    gdi::SIZE PictureSize() const;
    virtual ui::TRect PictureRect();
    ui::TRect CaptionRect() override;

    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void ActionChange(ui::TObject* sender, bool checkDefaults) override;
    void ChangeScale(int m, int d) override;

protected:
    void PaintContent(ui::TCanvas& canvas) override;
    // Draws the image-list image into r.
    virtual void PaintImage(ui::TCanvas& canvas, const ui::TRect& r);
    // Draws the glyph's cell for the state into r.
    virtual void PaintGlyphCell(ui::TCanvas& canvas, const ui::TRect& r);
    bool HasListImage() const { return images_ != nullptr && imageIndex_ != -1; }
    // The layout after right-to-left mirroring.
    TButtonLayout EffectiveLayout() const;
    // The caption's height in the rectangle (the centred layouts).
    int CaptionHeight(const ui::TRect& r);

private:
    void GlyphChanged(ui::TObject*);
    void ImagesChanged(ui::TObject*) { Update(); }

    std::unique_ptr<ui::TBitmap> glyph_;
    TButtonLayout layout_ = blGlyphLeft;
    mutable TBitBtnKind kind_ = bkCustom;
    int margin_ = 2;
    int numGlyphs_ = 1;
    int spacing_ = 4;
    int imageIndex_ = -1;
    int disabledIndex_ = -1;
    ui::TCustomImageList* images_ = nullptr;
    std::unique_ptr<ui::TChangeLink> imagesLink_;
    bool glyphModified_ = false;
};

class TQzMenuButton : public TQzBitBtn {
    KV_OBJECT(TQzMenuButton, TQzBitBtn)
public:
    explicit TQzMenuButton(ui::TComponent* owner);
    ~TQzMenuButton() override;
    static void Describe(ui::ClassBuilder<TQzMenuButton>& c);

    ui::TPopupMenu* GetDropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(ui::TPopupMenu* v);
    bool GetShowArrow() const { return showArrow_; }
    void SetShowArrow(bool v);
    // The menu's sender is the menu itself.
    ui::TNotifyEvent OnDropDown;

    // Drops the menu below the button (returns when it has closed).
    void DropMenu();
    ui::TRect CaptionRect() override;
    ui::TRect PictureRect() override;
    void Click() override;
    void WndProc(ui::TMessage& m) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    virtual void DoDropDown();

private:
    void WMKeyDown(ui::TMessage& m);

    ui::TPopupMenu* dropDownMenu_ = nullptr;
    std::uint32_t lastDropTick_ = 0;
    bool skipNextClick_ = false;
    bool showArrow_ = true;
    bool tracked_ = false;
};

}  // namespace kit
