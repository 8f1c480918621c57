// The kit's radio group: a group box showing one radio button per line of Items, arranged in columns,
// with one selected index, the item font, colours and glyphs applied to every button, and OnChanging,
// which can veto a selection made with the mouse or the keyboard.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/buttons/glyph_button.h"
#include "kit/panels/groupbox.h"
#include "platform/ui/imagelist.h"
#include "platform/objects/lists.h"

namespace kit {

class TQzCustomRadioGroup;

// (Sender, NewIndex, AllowChange): clearing AllowChange keeps the previous selection.
using TQzIndexChangingEvent = ui::Delegate<void(ui::TObject*, int, bool&)>;

// A radio button the group makes, places and frees for one item; never written to a form file.
class TQzGroupButton : public TQzRadioButton {
    KV_OBJECT(TQzGroupButton, TQzRadioButton)
public:
    explicit TQzGroupButton(ui::TComponent* owner);
    ~TQzGroupButton() override;

protected:
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void KeyPress(char32_t& key) override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;

private:
    TQzCustomRadioGroup* Group() const;
    bool inMouseUp_ = false;  // a release arriving while the previous one is handled is ignored
};

class TQzCustomRadioGroup : public TQzCustomGroupBox {
    KV_OBJECT(TQzCustomRadioGroup, TQzCustomGroupBox)
public:
    explicit TQzCustomRadioGroup(ui::TComponent* owner);
    ~TQzCustomRadioGroup() override;
    static void Describe(ui::ClassBuilder<TQzCustomRadioGroup>& c);

    int GetColumns() const { return columns_; }
    // Kept in 1..16.
    void SetColumns(int v);
    ui::TBitmap* GetCustomGlyphs() const { return customGlyphs_.get(); }
    void SetCustomGlyphs(ui::TBitmap* v);
    ui::TCustomImageList* GetCustomGlyphImages() const { return customGlyphImages_; }
    void SetCustomGlyphImages(ui::TCustomImageList* v);
    ui::TFont* GetItemFont() const { return itemFont_.get(); }
    void SetItemFont(ui::TFont* v);
    // Whether ItemFont was set on its own (it then no longer follows the group's Font).
    bool IsItemFontStored() const { return itemFontSet_; }
    TColor GetItemFrameColor() const { return itemFrameColor_; }
    void SetItemFrameColor(TColor v);
    TColor GetItemHighlightColor() const { return itemHighlightColor_; }
    void SetItemHighlightColor(TColor v);
    bool GetItemHotTrack() const { return itemHotTrack_; }
    void SetItemHotTrack(bool v);
    TColor GetItemHotTrackColor() const { return itemHotTrackColor_; }
    void SetItemHotTrackColor(TColor v);
    TQzHotTrackColorType GetItemHotTrackColorType() const { return itemHotTrackColorType_; }
    void SetItemHotTrackColorType(TQzHotTrackColorType v);
    int GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int v);
    int GetItemIndex() const { return itemIndex_; }
    // Clamped to -1..count - 1; checking the new button runs the group's click handling.
    void SetItemIndex(int v);
    ui::TStrings* GetItems() const { return items_.get(); }
    void SetItems(ui::TStrings* v);
    bool GetLightTextStyle() const { return lightTextStyle_; }
    void SetLightTextStyle(bool v);
    bool GetSpaceEvenly() const { return spaceEvenly_; }
    void SetSpaceEvenly(bool v);
    int GetStartXPos() const { return startXPos_; }
    void SetStartXPos(int v);
    int GetStartYPos() const { return startYPos_; }
    void SetStartYPos(int v);
    bool GetTabOnEnter() const { return tabOnEnter_; }
    void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
    TColor GetTextHighlightColor() const { return textHighlightColor_; }
    void SetTextHighlightColor(TColor v);
    TColor GetTextShadowColor() const { return textShadowColor_; }
    void SetTextShadowColor(TColor v);
    int GetTextShadowDepth() const { return textShadowDepth_; }
    void SetTextShadowDepth(int v);
    TTextStyle GetTextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle v);
    TColor GetTransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor v);
    bool GetUseCustomGlyphs() const { return useCustomGlyphs_; }
    void SetUseCustomGlyphs(bool v);
    int GetVerticalSpacing() const { return verticalSpacing_; }
    void SetVerticalSpacing(int v);
    TColor GetWinMaskColor() const { return winMaskColor_; }
    void SetWinMaskColor(TColor v);
    std::string GetCaption() const { return TQzCustomGroupBox::GetCaption(); }
    void SetCaption(const std::string& v);

    void SetTransparent(bool v) override;
    void SetBannerHeight(int v) override;
    void SetGroupStyle(TQzGroupBoxStyle v) override;
    void ApplyFrameController() override;

    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    TQzGroupButton* Buttons(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }
    // How often the buttons were rebuilt from Items (a form read rebuilds once).
    int RebuildCount() const { return rebuilds_; }

    void ReadState(ui::TReader& reader) override;
    void DefineProperties(ui::TFiler& filer) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void ChangeScale(int m, int d) override;
    // The buttons belong to the group, not to the form file.
    void GetChildren(const std::function<void(ui::TComponent*)>& proc, ui::TComponent* root) override;

    TQzIndexChangingEvent OnChanging;

protected:
    friend class TQzGroupButton;
    virtual void SetButtonCount(int count);
    virtual void ArrangeButtons();
    virtual void UpdateButtons();
    // Whether the buttons may be changed by the user (always here).
    virtual bool CanModify() { return true; }
    virtual TQzGroupButton* GetButton(int index) const { return Buttons(index); }
    // Fires OnChanging.
    virtual void Changing(int newIndex, bool& allow);
    void KeyPress(char32_t& key) override;

private:
    void ItemsChanged(ui::TObject*);
    void ItemFontChanged(ui::TObject*);
    void CustomGlyphsChanged(ui::TObject*);
    void GlyphImagesChanged(ui::TObject*);
    void ButtonClick(ui::TObject* sender);
    void UpdateGlyphSource();
    bool Reading() const;
    void CMDialogChar(ui::TMessage& m);
    void CMEnabledChangedGroup(ui::TMessage& m);
    void CMBiDiModeChangedGroup(ui::TMessage& m);
    void CMFontChangedGroup(ui::TMessage& m);
    void WMSizeGroup(ui::TMessage& m);

    std::vector<TQzGroupButton*> buttons_;
    std::unique_ptr<ui::TFont> itemFont_;
    bool itemFontSet_ = false;
    bool followingFont_ = false;  // ItemFont is being given the group's Font
    std::unique_ptr<ui::TStringList> items_;
    int itemIndex_ = -1;
    bool reading_ = false;
    bool suppress_ = false;
    bool settingIndex_ = false;  // ItemIndex is being set in code
    int previousIndex_ = -1;     // the index before that
    bool spaceEvenly_ = false;
    int startXPos_ = 8;
    int startYPos_ = 2;
    int verticalSpacing_ = 3;
    int itemHeight_ = 17;
    int glyphWidth_ = 13;
    int glyphHeight_ = 13;
    int numGlyphs_ = 6;
    int columns_ = 1;
    std::unique_ptr<ui::TBitmap> customGlyphs_;
    ui::TCustomImageList* customGlyphImages_ = nullptr;
    std::unique_ptr<ui::TChangeLink> imagesLink_;
    bool useCustomGlyphs_ = false;
    TColor winMaskColor_ = gdi::clLime;
    TColor transparentColor_ = gdi::clTeal;
    bool lightTextStyle_ = false;
    TTextStyle textStyle_ = tsNormal;
    TColor textHighlightColor_ = gdi::clBtnHighlight;
    TColor textShadowColor_ = gdi::clBtnShadow;
    int textShadowDepth_ = 2;
    bool tabOnEnter_ = false;
    TColor itemFrameColor_ = gdi::clBtnShadow;
    bool itemHotTrack_ = false;
    TColor itemHotTrackColor_ = 0x149BF0;
    TQzHotTrackColorType itemHotTrackColorType_ = htctActual;
    TColor itemHighlightColor_ = gdi::clHighlight;
    int rebuilds_ = 0;
};

class TQzRadioGroup : public TQzCustomRadioGroup {
    KV_OBJECT(TQzRadioGroup, TQzCustomRadioGroup)
public:
    using TQzCustomRadioGroup::TQzCustomRadioGroup;
};

// Registers the radio group for form files.
void RegisterRadioGroupClasses();

}  // namespace kit
