// The spin button and its auto-repeat buttons (module FlatSpinButtons): two flat speed buttons side by
// side, up and down, firing OnUpClick and OnDownClick; a held button repeats its click 400 ms after the
// press and every 100 ms after that. The arrow images are the resources "FlatUp" and "FlatDown"
// (kit/resources/flat/FlatUp.png and FlatDown.png).
#pragma once

#include <memory>

#include "kit/flat/flat_speed_button.h"
#include "platform/ui/controls/timer.h"

namespace kit::flat {

// A flat speed button that repeats its click while held down.
class TTimerSpeedButton : public TFlatSpeedButton {
    KV_OBJECT(TTimerSpeedButton, TFlatSpeedButton)
public:
    explicit TTimerSpeedButton(ui::TComponent* owner);
    ~TTimerSpeedButton() override;
    static void Describe(ui::ClassBuilder<TTimerSpeedButton>&) {}

    bool GetAutoRepeat() const { return autoRepeat_; }
    void SetAutoRepeat(bool v) { autoRepeat_ = v; }
    // The keyboard mark: kept and repainted, not drawn.
    bool GetFocused() const { return focused_; }
    void SetFocused(bool v);

protected:
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void TimerExpired(ui::TObject*);
    std::unique_ptr<ui::TTimer> repeatTimer_;
    bool autoRepeat_ = false;
    bool focused_ = false;
};

class TSpinButton : public ui::TWinControl {
    KV_OBJECT(TSpinButton, ui::TWinControl)
public:
    explicit TSpinButton(ui::TComponent* owner);
    ~TSpinButton() override;
    static void Describe(ui::ClassBuilder<TSpinButton>& c);

    ui::TBitmap* GetUpGlyph() const { return upButton_->GetGlyph(); }
    // Null: the "FlatUp" image, 1 glyph, Margin 2, Layout blGlyphTop.
    void SetUpGlyph(ui::TBitmap* v);
    ui::TBitmap* GetDownGlyph() const { return downButton_->GetGlyph(); }
    // Null: the "FlatDown" image, 1 glyph, Margin 2, Layout blGlyphBottom.
    void SetDownGlyph(ui::TBitmap* v);
    TNumGlyphs GetUpNumGlyphs() const { return upButton_->GetNumGlyphs(); }
    void SetUpNumGlyphs(TNumGlyphs v) { upButton_->SetNumGlyphs(v); }
    TNumGlyphs GetDownNumGlyphs() const { return downButton_->GetNumGlyphs(); }
    void SetDownNumGlyphs(TNumGlyphs v) { downButton_->SetNumGlyphs(v); }
    ui::TWinControl* GetFocusControl() const { return focusControl_; }
    void SetFocusControl(ui::TWinControl* v);

    TTimerSpeedButton* UpButton() const { return upButton_; }
    TTimerSpeedButton* DownButton() const { return downButton_; }
    // The button that has the keyboard mark.
    TTimerSpeedButton* FocusedButton() const { return focusedButton_; }

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    // The two buttons are parts of the spin button, never written to a form file.
    void GetChildren(const std::function<void(ui::TComponent*)>&, ui::TComponent*) override {}

    ui::TNotifyEvent OnUpClick;
    ui::TNotifyEvent OnDownClick;

protected:
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;

private:
    TTimerSpeedButton* CreateButton();
    void AdjustSize(int width, int height);
    void SetFocusBtn(TTimerSpeedButton* button);
    void BtnClick(ui::TObject* sender);
    void BtnMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
    void WMSize(ui::TMessage& m);
    void WMGetDlgCode(ui::TMessage& m);
    void WMFocus(ui::TMessage& m);

    TTimerSpeedButton* upButton_ = nullptr;    // owned through the component tree
    TTimerSpeedButton* downButton_ = nullptr;  // owned through the component tree
    TTimerSpeedButton* focusedButton_ = nullptr;
    ui::TWinControl* focusControl_ = nullptr;
};

// The spin glyphs as the kit ships them (an empty bitmap when no image codec can read them).
std::unique_ptr<ui::TBitmap> LoadFlatGlyph(const char* name);

}  // namespace kit::flat
