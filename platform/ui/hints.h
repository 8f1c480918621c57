// Hints (platform/docs/gui-layer.md §4.5, §4.9): THintWindow, an overlay with a one-pixel clWindowFrame
// border on clInfoBk showing the text in clInfoText word-wrapped at 300 pixels; and the application's
// hint manager, which watches the pointer through the application's message hook and shows the short
// hint of the control under it after HintPause (HintShortPause when moving from one hint to the next),
// below the pointer by 20 pixels and kept in the work area, hides it after HintHidePause, on a key or a
// press, or when the pointer leaves the control, and asks CM_HINTSHOW and Application.OnShowHint first.
#pragma once

#include <string>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"

namespace ui {

// The parts of "short|long": the text before the first "|" (all without one) and after it (all
// without one).
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);

class THintWindow : public TCustomControl {
    KV_OBJECT(THintWindow, TCustomControl)
public:
    explicit THintWindow(TComponent* owner);
    // The window rectangle for a text at (0, 0): the text wrapped at maxWidth, 2 pixels around it and the
    // border.
    virtual TRect CalcHintRect(int maxWidth, const std::string& text);
    // Shows the text in the rectangle (screen) without activating anything.
    virtual void ActivateHint(TRect rect, const std::string& text);
    void ReleaseHandle() { DestroyHandle(); }
    bool Showing();

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;
};

// Starts the hint manager of the current application object (programs' start-up does it; once per
// application object, later calls do nothing).
void InstallHints();
// Hides a hint shown or pending.
void CancelHints();
// The window showing the hint, or null.
THintWindow* ShownHint();

}  // namespace ui
