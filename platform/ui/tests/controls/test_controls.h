// Small controls for the class library's tests: a panel and an edit-like control that paint their
// colour, a graphic shape, and a button with the default/cancel hook of CM_DIALOGKEY, plus the form
// class read from forms/controls_dialog.form. Each logs what happened to it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls/forms.h"

namespace kvtest {

using Log = std::vector<std::string>;
// The log every test control writes into (cleared by each test).
Log& EventLog();

class TTestPanel : public ui::TCustomControl {
    KV_OBJECT(TTestPanel, ui::TCustomControl)
public:
    explicit TTestPanel(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestPanel>& c);

protected:
    void Paint() override;
};

// Keeps a "selection" in its window (a window property), saved and restored across re-creation.
class TTestEdit : public ui::TCustomControl {
    KV_OBJECT(TTestEdit, ui::TCustomControl)
public:
    explicit TTestEdit(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestEdit>& c);
    int GetSelStart();
    void SetSelStart(int v);
    bool wantArrows = true;
    std::string typed;

protected:
    void Paint() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void KeyPress(char32_t& key) override;

private:
    void WMGetDlgCode(ui::TMessage& m);
    int savedSel_ = 0;
};

class TTestShape : public ui::TGraphicControl {
    KV_OBJECT(TTestShape, ui::TGraphicControl)
public:
    explicit TTestShape(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestShape>& c);
    bool throwInPaint = false;

protected:
    void Paint() override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
};

// A push button in the class library's manner: Default answers Enter, Cancel answers Esc (through the
// form's CM_DIALOGKEY broadcast); a click sets the form's ModalResult.
class TTestButton : public ui::TCustomControl {
    KV_OBJECT(TTestButton, ui::TCustomControl)
public:
    explicit TTestButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestButton>& c);
    bool GetDefault() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool GetCancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int GetModalResult() const { return modalResult_; }
    void SetModalResult(int v) { modalResult_ = v; }
    void Click() override;

protected:
    void Paint() override;

private:
    void CMDialogKey(ui::TMessage& m);
    void CMDialogChar(ui::TMessage& m);
    bool default_ = false, cancel_ = false;
    int modalResult_ = 0;
};

class TTestDialog : public ui::TForm {
    KV_OBJECT(TTestDialog, ui::TForm)
public:
    // load: reads forms/controls_dialog.form (a test reads other text into an empty one).
    explicit TTestDialog(ui::TComponent* owner, bool load = true);
    static void Describe(ui::ClassBuilder<TTestDialog>& c);
    void OkClick(ui::TObject* sender);
    void FormShow(ui::TObject* sender);

    TTestPanel* Top = nullptr;
    TTestShape* Shape = nullptr;
    TTestEdit* Edit1 = nullptr;
    TTestEdit* Edit2 = nullptr;
    TTestEdit* Edit3 = nullptr;
    TTestButton* OkButton = nullptr;
    TTestButton* CancelButton = nullptr;
};

void RegisterTestControls();

}  // namespace kvtest

namespace kvtest {

// A frame read from forms/controls_frame.form, placed inline by forms/controls_framed.form.
class TTestFrame : public ui::TFrame {
    KV_OBJECT(TTestFrame, ui::TFrame)
public:
    explicit TTestFrame(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestFrame>& c);
    TTestEdit* FrameEdit = nullptr;
};

class TTestFramed : public ui::TForm {
    KV_OBJECT(TTestFramed, ui::TForm)
public:
    explicit TTestFramed(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TTestFramed>& c);
    TTestEdit* Before = nullptr;
    TTestFrame* Frame1 = nullptr;
    TTestEdit* After = nullptr;
};

}  // namespace kvtest
