// The kit's combo box: the class library's combo with its own completion of typed text against the
// items, an incremental search for the drop-down-list style (reset after 1.5 s), a read-only mode,
// state colours as the kit's edit, Enter-as-Tab, a drop-down list as wide as its longest item, wheel
// stepping and the match, not-in-list and selection-end events. TQzComboBox adds Values parallel to
// Items.
#pragma once

#include <memory>
#include <string>

#include "kit/base/types.h"
#include "kit/edits/frame_properties.h"
#include "platform/ui/controls/timer.h"
#include "platform/objects/lists.h"
#include "platform/ui/stdctrls/listboxes.h"

namespace kit {

// Fired for every deleted item that carries data, with that data.
using TQzDeleteComboItemEvent = ui::Delegate<void(ui::TObject* sender, void* item)>;

// The frame (frame_properties.h) is painted over the platform's face.
class TQzCustomComboBox : public ui::TCustomComboBox, public TQzFramedControl {
    KV_OBJECT(TQzCustomComboBox, ui::TCustomComboBox)
public:
    explicit TQzCustomComboBox(ui::TComponent* owner);
    ~TQzCustomComboBox() override;
    static void Describe(ui::ClassBuilder<TQzCustomComboBox>& c);

    // Appends to Items; the index of the new item.
    int Add(const std::string& s);
    // The index of s in Items (letter case ignored, as the list compares), -1 when absent.
    virtual int IndexOf(const std::string& s);
    // The first item that begins with text (letter case ignored); -1 for none or an empty text.
    virtual int FindItem(const std::string& text);
    // Sets the text, when it differs, without completing it.
    virtual void SetTextQuietly(const std::string& text);

    bool GetAutoComplete() const { return autoComplete_; }
    void SetAutoComplete(bool v) { autoComplete_ = v; }
    bool GetAllowEdit() const { return allowEdit_; }
    void SetAllowEdit(bool v) { allowEdit_ = v; }
    bool GetBeepOnInvalidKey() const { return beepOnInvalidKey_; }
    void SetBeepOnInvalidKey(bool v) { beepOnInvalidKey_ = v; }
    bool GetKeepSearchCase() const { return keepSearchCase_; }
    void SetKeepSearchCase(bool v) { keepSearchCase_ = v; }
    int GetDropDownWidth() const { return dropDownWidth_; }
    void SetDropDownWidth(int v) { dropDownWidth_ = v; }
    bool GetTabOnEnter() const { return tabOnEnter_; }
    void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
    bool GetReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool v);
    const std::string& GetTextHint() const { return textHint_; }
    void SetTextHint(const std::string& v);

    TColor GetDisabledColor() const { return disabledColor_; }
    virtual void SetDisabledColor(TColor v);
    TColor GetFocusColor() const { return focusColor_; }
    virtual void SetFocusColor(TColor v);
    TColor GetReadOnlyColor() const { return readOnlyColor_; }
    virtual void SetReadOnlyColor(TColor v);
    bool GetReadOnlyColorOnFocus() const { return readOnlyColorOnFocus_; }
    void SetReadOnlyColorOnFocus(bool v);
    TColor NormalColor() const { return normalColor_; }
    bool GetFlatButtons() const { return flatButtons_; }
    virtual void SetFlatButtons(bool v);
    TColor GetFlatButtonColor() const { return flatButtonColor_; }
    virtual void SetFlatButtonColor(TColor v);

    // Draw the focus outline on the selected owner-drawn item.
    bool GetShowFocus() const { return showFocus_; }
    void SetShowFocus(bool v) { showFocus_ = v; }

    // The text typed so far for matching, and the hot flags.
    std::string SearchString() const;
    bool InControl() const { return inControl_; }
    bool OverControl() const { return overControl_; }
    // The width last sent to the drop-down list.
    int ActualDropDownWidth() const { return actualDropDownWidth_; }

    TQzDeleteComboItemEvent OnDeleteItem;
    ui::TNotifyEvent OnMatch;
    ui::TNotifyEvent OnNotInList;
    ui::TNotifyEvent OnSelEndCancel;
    ui::TNotifyEvent OnSelEndOk;

protected:
    void CreateWnd() override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void DefineProperties(ui::TFiler& filer) override;
    void WndProc(ui::TMessage& m) override;
    void EditWndProc(ui::TMessage& m) override;
    void KeyPress(char32_t& key) override;
    bool DoMouseWheel(ui::TShiftState shift, int wheelDelta, ui::TPoint mousePos) override;
    void DropDown() override;
    void CloseUp() override;

    virtual void UpdateStateColor();
    virtual void UpdateHotState(bool& flag, bool value);
    virtual void InvalidKeyBeep();
    // Drop-down-list style: selects the first item that begins with text.
    virtual void SearchListItem(const std::string& text, ui::TMessage& key);
    // Completes text with the first item that begins with it; true when one did.
    virtual bool CompleteText(const std::string& text, ui::TMessage& key);
    virtual void DeleteItem(void* data);
    virtual void ApplyTextHint();
    // True with fpXPThemes while visual styles are on.
    virtual bool UseThemes() const;
    bool IsLoading() const { return (ComponentState() & ui::csLoading) != 0; }
    bool IsEditStyle() const;

private:
    void CMColorChangedCombo(ui::TMessage& m);
    void CMParentColorChangedCombo(ui::TMessage& m);
    void CMEnabledChangedCombo(ui::TMessage& m);
    void CMEnterCombo(ui::TMessage& m);
    void CMExitCombo(ui::TMessage& m);
    void CMMouseEnterCombo(ui::TMessage& m);
    void CMMouseLeaveCombo(ui::TMessage& m);
    void CMTextChangedCombo(ui::TMessage& m);
    void CNCommandCombo(ui::TMessage& m);
    void WMDeleteItem(ui::TMessage& m);
    void WMPaintCombo(ui::TMessage& m);
    void WMSizeCombo(ui::TMessage& m);
    void CNDrawItemCombo(ui::TMessage& m);
    void PaintOver(ui::TCanvas& canvas);
    void FrameVisibleChanged() override;
    void FrameLookChanged() override { Invalidate(); }
    bool IsColorStoredQz() const { return !ControllerPushes(fcpColor) && IsEnabled(); }
    bool IsFocusColorStored() const {
        return !ControllerPushes(fcpFocusColor) && gdi::ColorToRGB(focusColor_) != gdi::ColorToRGB(GetColor());
    }
    bool IsDisabledColorStored() const { return !ControllerPushes(fcpDisabledColor); }
    bool IsFlatButtonColorStored() const { return !ControllerPushes(fcpFlatButtonColor); }
    bool IsFlatButtonsStored() const { return !ControllerPushes(fcpFlatButtons); }
    bool IsReadOnlyColorStored() const { return !ControllerPushes(fcpReadOnlyColor); }
    bool IsReadOnlyColorOnFocusStored() const { return !ControllerPushes(fcpReadOnlyColorOnFocus); }
    void SearchTimer(ui::TObject*);
    void ColorFollows();
    bool EditKeyDown(ui::TMessage& m);
    bool EditChar(ui::TMessage& m);
    void ListStyleKey(ui::TMessage& m, bool& handled);
    std::u32string EditText();
    void GetEditSel(int& start, int& end);
    void SetEditSel(int start, int end);
    void SetTextTyping(const std::u32string& text);
    void FireKeyPress(const ui::TMessage& key);
    // The typed text, taken from the edit part when nothing was typed yet, so that a character typed into
    // text set before (by the program or an earlier choice) extends it instead of replacing it.
    void SyncSearch();

    bool autoComplete_ = true;
    bool allowEdit_ = true;
    bool beepOnInvalidKey_ = true;
    bool flatButtons_ = false;
    TColor flatButtonColor_ = gdi::clBtnFace;
    bool updatingColor_ = false;
    TColor disabledColor_ = gdi::clBtnFace;
    TColor readOnlyColor_ = gdi::clInfoBk;
    bool readOnlyColorOnFocus_ = false;
    TColor focusColor_ = gdi::clWindow;
    TColor normalColor_ = gdi::clWindow;
    bool keepSearchCase_ = false;
    std::u32string search_;
    int dropDownWidth_ = 0;
    int keyCount_ = 0;
    ui::TTimer* searchTimer_ = nullptr;  // owned through the component tree
    bool tabOnEnter_ = false;
    bool typing_ = false;
    bool enterPressed_ = false;
    bool readOnly_ = false;
    bool systemKeyDown_ = false;
    bool pasteMarked_ = false;
    std::string textHint_;
    bool inControl_ = false;
    bool overControl_ = false;
    bool focused_ = false;
    int actualDropDownWidth_ = 0;
    bool showFocus_ = true;
};

class TQzComboBox : public TQzCustomComboBox {
    KV_OBJECT(TQzComboBox, TQzCustomComboBox)
public:
    explicit TQzComboBox(ui::TComponent* owner);
    ~TQzComboBox() override;
    static void Describe(ui::ClassBuilder<TQzComboBox>& c);

    ui::TStrings* GetValues() const { return values_.get(); }
    virtual void SetValues(ui::TStrings* v) { values_->Assign(v); }
    // Values at the index when there and not empty, else the item text, else empty.
    virtual std::string GetItemValue(int index);
    virtual std::string GetValue();
    virtual void SetValue(const std::string& value);

protected:
    void Change() override;
    void Click() override;

private:
    void ValuesChanged(ui::TObject*);
    std::unique_ptr<ui::TStringList> values_;
    std::string value_;
    bool settingValue_ = false;
    bool forcingValue_ = false;
};

}  // namespace kit
