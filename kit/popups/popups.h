// Popups: a hidden panel of controls (TQzPopupPanel) drops down under another control like a menu. Its
// controls move into a borderless top-level window (TQzPopup) placed under (or over) the control; a nested
// message loop runs until the popup is accepted or dismissed; the controls move back and Popup reports
// whether it was accepted. The popup never takes the activation from the form: keys go to the first
// enabled window control inside it, and Escape, a click outside, a system command or the application
// losing the activation dismiss it.
#pragma once

#include "kit/panels/panel.h"
#include "platform/ui/stdctrls/alignment.h"

namespace kit {

class TQzPopupPanel;

class TQzCustomPopup : public TQzCustomPanel {
    KV_OBJECT(TQzCustomPopup, TQzCustomPanel)
public:
    explicit TQzCustomPopup(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzCustomPopup>& c);
    ui::TControl* PopupControl() const { return popupControl_; }
    void SetPopupControl(ui::TControl* c) { popupControl_ = c; }
    void AdjustClientRect(TRect& r) override;
    void AlignControls(ui::TControl* control, TRect& r) override;

protected:
    void Paint() override;

private:
    ui::TControl* popupControl_ = nullptr;
};

// The top-level window of one showing, owned by its popup panel.
class TQzPopup : public TQzCustomPopup {
    KV_OBJECT(TQzPopup, TQzCustomPopup)
public:
    explicit TQzPopup(ui::TComponent* owner);
    TQzPopupPanel* PopupPanel() const { return panel_; }
    ui::TWinControl* Target() const { return target_; }
    void SetTarget(ui::TWinControl* t) { target_ = t; }
    bool Open() const { return open_; }
    void SetOpen(bool v) { open_ = v; }
    void WndProc(ui::TMessage& m) override;

protected:
    void CreateParams(ui::TCreateParams& params) override;
    bool IsTopLevel() const override { return true; }

private:
    TQzPopupPanel* panel_ = nullptr;
    ui::TWinControl* target_ = nullptr;
    bool open_ = false;
};

class TQzPopupPanel : public TQzCustomPopup {
    KV_OBJECT(TQzPopupPanel, TQzCustomPopup)
public:
    explicit TQzPopupPanel(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzPopupPanel>& c);

    // Shows the panel's controls under `control`; true when the popup was accepted (ClosePopup).
    bool Popup(ui::TControl* control);
    // x and y: offsets from the control's top-left (both -1: under it, placed by Alignment).
    bool Popup(ui::TControl* control, int x, int y);
    void ClosePopup();
    // ClosePopup as an event handler (a control's OnClick).
    void ClosePopupHandler(ui::TObject*) { ClosePopup(); }
    bool IsPoppedUp() const { return popup_ != nullptr; }
    TQzPopup* CurrentPopup() const { return popup_; }

    ui::TNotifyEvent OnClose;
    ui::TNotifyEvent OnPopup;

    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    // AutoSize: the children's extent with the frame around it (children moved to the frame's inside).
    bool CanAutoSize(int& newWidth, int& newHeight) override;

protected:
    void DestroyWnd() override;
    virtual void DoClose();
    virtual void DoPopup();

private:
    TQzPopup* popup_ = nullptr;
};

// The steps of a showing, usable on their own.
bool ShowPopupWindow(TQzPopup& popup, ui::TControl& anchor, ui::TAlignment alignment, int x, int y);
void RunPopupLoop(TQzPopup& popup);
void MovePopupContentIn(TQzPopup& popup);
void HidePopupWindow(TQzPopup& popup);
void AcceptPopup(TQzPopup& popup);
void PostPopupClose(TQzPopup& popup);
void MoveChildren(ui::TWinControl& from, ui::TWinControl& to);
bool IsWindowOrDescendant(ui::win::HWND window, TQzPopup& popup);

// Registers the popups folder's classes for the form files (idempotent).
void RegisterPopupClasses();

}  // namespace kit
