// The kit's single-line edit: the class library's masked edit with background colours that follow the
// control's state (normal, focused, disabled, read-only), a frame it paints in its non-client area,
// an optional drop-down button in the non-client area for descendants, a cue banner, Enter-as-Tab and a
// link to the kit's frame controller. TQzEdit publishes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kit/base/types.h"
#include "kit/edits/frame_properties.h"
#include "platform/ui/stdctrls/edits.h"

namespace kit {

// Asked for a message when the edit mask rejects the text; a non-empty message is raised.
using TValidateErrorEvent = ui::Delegate<void(ui::TObject* sender, std::string& message)>;

// The frame (frame_properties.h) is painted in the non-client area over the two-pixel sunken border.
class TQzCustomEdit : public ui::TCustomMaskEdit, public TQzFramedControl {
    KV_OBJECT(TQzCustomEdit, ui::TCustomMaskEdit)
public:
    explicit TQzCustomEdit(ui::TComponent* owner);
    ~TQzCustomEdit() override;
    static void Describe(ui::ClassBuilder<TQzCustomEdit>& c);

    // Which hot flag an UpdateHotState call changes.
    enum class HotFlag { MouseOver, InControl };
    enum class ButtonState { Up, Down };

    ui::TAlignment GetAlignment() const { return alignment_; }
    virtual void SetAlignment(ui::TAlignment v);
    bool GetTabOnEnter() const { return tabOnEnter_; }
    void SetTabOnEnter(bool v) { tabOnEnter_ = v; }
    bool GetBeepOnInvalidKey() const { return beepOnInvalidKey_; }
    void SetBeepOnInvalidKey(bool v) { beepOnInvalidKey_ = v; }

    TColor GetDisabledColor() const { return disabledColor_; }
    virtual void SetDisabledColor(TColor v);
    TColor GetFocusColor() const { return focusColor_; }
    virtual void SetFocusColor(TColor v);
    TColor GetReadOnlyColor() const { return readOnlyColor_; }
    virtual void SetReadOnlyColor(TColor v);
    bool GetReadOnlyColorOnFocus() const { return readOnlyColorOnFocus_; }
    void SetReadOnlyColorOnFocus(bool v);
    // The colour shown when enabled, unfocused and writable (follows Color set from outside).
    TColor NormalColor() const { return normalColor_; }

    // The read-only flag through the kit's writer: the drop button and the state colour follow it.
    virtual bool GetReadOnly() const { return ui::TCustomMaskEdit::GetReadOnly(); }
    void SetReadOnly(bool v);

    const std::string& GetTextHint() const { return textHint_; }
    void SetTextHint(const std::string& v);
    bool GetTextHintVisibleOnFocus() const { return textHintVisibleOnFocus_; }
    void SetTextHintVisibleOnFocus(bool v);

    bool GetFlatButtons() const { return flatButtons_; }
    virtual void SetFlatButtons(bool v);
    TColor GetFlatButtonColor() const { return flatButtonColor_; }
    void SetFlatButtonColor(TColor v);

    // The hot flags and the drop button, as the messages left them.
    bool InControl() const { return inControl_; }
    bool OverControl() const { return overControl_; }
    bool MouseOverButton() const { return mouseOverButton_; }
    bool DropButtonShown() const { return showDropButton_; }
    ButtonState GetButtonState() const { return buttonState_; }
    // The area the text may use (the client rectangle; the button edit leaves out its buttons).
    virtual ui::TRect GetEditRect();
    // The text shown (the masked edit's text).
    virtual std::string GetDisplayText();
    // The beep for a refused key, when BeepOnInvalidKey.
    void InvalidKeyBeep();

    ui::TNotifyEvent OnDropDown;
    ui::TNotifyEvent OnCloseUp;
    TValidateErrorEvent OnValidateError;

protected:
    void CreateParams(ui::TCreateParams& params) override;
    void CreateWnd() override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void DefineProperties(ui::TFiler& filer) override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    void ValidateError() override;

    // The cue banner: sent only where the platform's cue banner exists (visual styles on).
    virtual void ApplyTextHint(const std::string& text);
    virtual void UpdateStateColor();
    virtual void UpdateHotState(HotFlag which, bool value);
    virtual void RedrawFrame();
    void FrameVisibleChanged() override;
    void FrameLookChanged() override { RedrawFrame(); }
    virtual void SuppressDropButton();
    virtual void RestoreDropButton();
    // Paints the drop button into r (it may narrow r: the rest of the cell is filled afterwards).
    virtual void DrawDropButton(ui::TRect& r);
    virtual void SetButtonState(ButtonState v);
    virtual void SetDropButtonVisible(bool v);
    virtual void SetShowDropButton(bool v);
    virtual void ReadOnlyChanged();
    // Visual styles are not offered by the layer: the classic drawing always runs.
    virtual bool UseThemes() const;
    void RepaintNonClient();
    void PressDropButton();
    void ReleaseDropButton();
    bool IsLoading() const { return (ComponentState() & ui::csLoading) != 0; }
    // The colour the state asks for (disabled, focused, read-only, normal).
    TColor StateColor();

private:
    void CMColorChangedEdit(ui::TMessage& m);
    void CMParentColorChangedEdit(ui::TMessage& m);
    void CMEnabledChangedQz(ui::TMessage& m);
    void CMEnterEdit(ui::TMessage& m);
    void CMExitEdit(ui::TMessage& m);
    void CMMouseEnterEdit(ui::TMessage& m);
    void CMMouseLeaveEdit(ui::TMessage& m);
    void WMSizeEdit(ui::TMessage& m);
    void WMNCCalcSize(ui::TMessage& m);
    void WMNCPaint(ui::TMessage& m);
    void WMNCHitTest(ui::TMessage& m);
    void WMKillFocusEdit(ui::TMessage& m);
    void WMLButtonDown(ui::TMessage& m);
    void WMLButtonUp(ui::TMessage& m);
    void WMLButtonDblClk(ui::TMessage& m);
    void WMRButtonDown(ui::TMessage& m);
    void WMSetCursor(ui::TMessage& m);
    void ColorFollows();
    // The drop button's cell in window coordinates (origin at the window's top-left).
    ui::TRect ButtonCell();
    bool RightToLeft() const;
    bool IsFocusColorStored() const;
    bool IsColorStoredQz() const;
    bool IsDisabledColorStored() const { return !ControllerPushes(fcpDisabledColor); }
    bool IsReadOnlyColorStored() const { return !ControllerPushes(fcpReadOnlyColor); }
    bool IsReadOnlyColorOnFocusStored() const { return !ControllerPushes(fcpReadOnlyColorOnFocus); }

protected:
    bool IsFlatButtonsStored() const { return !ControllerPushes(fcpFlatButtons); }
    bool IsFlatButtonColorStored() const { return !ControllerPushes(fcpFlatButtonColor); }

private:

    ui::TAlignment alignment_ = ui::taLeftJustify;
    bool tabOnEnter_ = false;
    bool beepOnInvalidKey_ = true;
    bool updatingColor_ = false;
    TColor disabledColor_ = gdi::clBtnFace;
    TColor focusColor_ = gdi::clWindow;
    TColor normalColor_ = gdi::clWindow;
    TColor readOnlyColor_ = gdi::clInfoBk;
    bool readOnlyColorOnFocus_ = false;
    std::string textHint_;
    bool textHintVisibleOnFocus_ = false;
    bool dropButtonVisible_ = false;
    bool showDropButton_ = false;
    bool mouseOverButton_ = false;
    bool flatButtons_ = false;
    TColor flatButtonColor_ = gdi::clBtnFace;
    bool droppedDown_ = false;
    ButtonState buttonState_ = ButtonState::Up;
    std::unique_ptr<ui::TCanvas> canvas_;
    bool inControl_ = false;
    bool overControl_ = false;
};

class TQzEdit : public TQzCustomEdit {
    KV_OBJECT(TQzEdit, TQzCustomEdit)
public:
    explicit TQzEdit(ui::TComponent* owner) : TQzCustomEdit(owner) {}
    static void Describe(ui::ClassBuilder<TQzEdit>&) {}
};

}  // namespace kit
