// The class library's wrappers of the BUTTON class (platform/docs/gui-layer.md §4.2, §4.8): TButton with
// Default, Cancel and ModalResult, TCustomCheckBox/TCheckBox with the three states, TRadioButton, and their
// base TButtonControl, which keeps a press from clicking a radio button twice.
#pragma once

#include "platform/ui/controls/controls.h"
#include "platform/ui/stdctrls/alignment.h"

namespace ui {

class TButtonControl : public TWinControl {
    KV_OBJECT(TButtonControl, TWinControl)
public:
    explicit TButtonControl(TComponent* owner);
    static void Describe(ClassBuilder<TButtonControl>& c);
    void WndProc(TMessage& m) override;

protected:
    virtual bool GetChecked() const { return false; }
    virtual void SetChecked(bool) {}
    // True while a press gives the focus: the radio button's own click of WM_SETFOCUS is not one.
    bool ClicksDisabled() const { return clicksDisabled_; }
    void SetClicksDisabled(bool v) { clicksDisabled_ = v; }

private:
    // The colours of a check box or radio button: the font colour on the control's colour.
    void CNCtlColorStatic(TMessage& m);
    bool clicksDisabled_ = false;
};

// Takes the pushed look of the default button (BM_SETSTYLE) while it is the active default: the focused
// button, else the Default one when the focus is on no button.
class TButton : public TButtonControl {
    KV_OBJECT(TButton, TButtonControl)
public:
    explicit TButton(TComponent* owner);
    static void Describe(ClassBuilder<TButton>& c);

    bool GetCancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    bool GetDefault() const { return default_; }
    void SetDefault(bool v);
    int GetModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    // Sets the form's ModalResult to the button's, then OnClick.
    void Click() override;
    // Whether it currently is the button Enter clicks.
    bool Active() const { return active_; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void SetButtonStyle(bool isDefault);
    void CNCommand(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMDialogChar(TMessage& m);
    void CMFocusChanged(TMessage& m);
    bool cancel_ = false;
    bool default_ = false;
    bool active_ = false;
    int modalResult_ = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
    KV_OBJECT(TCustomCheckBox, TButtonControl)
public:
    explicit TCustomCheckBox(TComponent* owner);
    static void Describe(ClassBuilder<TCustomCheckBox>& c);

    TLeftRight GetAlignment() const { return alignment_; }
    void SetAlignment(TLeftRight v);
    bool GetAllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool v) { allowGrayed_ = v; }
    TCheckBoxState GetState() const { return state_; }
    // A change of state runs Click (OnClick), as a user's click does, except while the form is read.
    void SetState(TCheckBoxState v);
    bool GetChecked() const override { return state_ == cbChecked; }
    void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }
    bool GetCheckedProp() const { return GetChecked(); }
    void SetCheckedProp(bool v) { SetChecked(v); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    // Unchecked → checked (grayed first with AllowGrayed) → unchecked.
    virtual void Toggle();

private:
    void CNCommand(TMessage& m);
    void CMDialogChar(TMessage& m);
    TLeftRight alignment_ = taRightJustify;
    bool allowGrayed_ = false;
    TCheckBoxState state_ = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
    KV_OBJECT(TCheckBox, TCustomCheckBox)
public:
    using TCustomCheckBox::TCustomCheckBox;
};

// Checking one unchecks the other radio buttons of the same parent.
class TRadioButton : public TButtonControl {
    KV_OBJECT(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* owner);
    static void Describe(ClassBuilder<TRadioButton>& c);

    TLeftRight GetAlignment() const { return alignment_; }
    void SetAlignment(TLeftRight v);
    bool GetChecked() const override { return checked_; }
    void SetChecked(bool v) override;
    bool GetCheckedProp() const { return checked_; }
    void SetCheckedProp(bool v) { SetChecked(v); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    void CNCommand(TMessage& m);
    void CMDialogChar(TMessage& m);
    TLeftRight alignment_ = taRightJustify;
    bool checked_ = false;
};

}  // namespace ui
