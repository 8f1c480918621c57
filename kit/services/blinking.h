// The kit-wide blink timer: one list of controls that may blink, created by the first label and freed
// with the last. Every tick flips the blink state and tells each registered control that is blinking now
// (it answers CM_ISBLINKING with 1) the new state through CM_BLINKSTATE.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/controls/timer.h"
#include "platform/objects/object.h"

namespace ui {
class TControl;
}

namespace kit {

class TQzBlinkingControlsList : public ui::TObject {
    KV_OBJECT(TQzBlinkingControlsList, ui::TObject)
public:
    // The timer starts at once, with the state 1, so the first tick sends 0.
    TQzBlinkingControlsList();
    ~TQzBlinkingControlsList() override;

    // Appends without checking for duplicates.
    void Attach(ui::TControl* control);
    // Removes the first entry of the control; a control that is not attached is ignored.
    void Detach(ui::TControl* control);
    int Count() const { return static_cast<int>(controls_.size()); }
    // 0 or 1; flips on each tick.
    std::uint8_t BlinkState() const { return blinkState_; }

    // The timer runs IntervalA milliseconds while the state is 0 and IntervalB while it is 1 (both 500).
    int IntervalA() const { return intervalA_; }
    void SetIntervalA(int ms);
    int IntervalB() const { return intervalB_; }
    void SetIntervalB(int ms);
    ui::TTimer& Timer() { return *timer_; }

    // One tick, as the timer runs it.
    void Tick(ui::TObject* sender);

private:
    std::unique_ptr<ui::TTimer> timer_;
    std::vector<ui::TControl*> controls_;
    std::uint8_t blinkState_ = 1;
    int intervalA_ = 500;
    int intervalB_ = 500;
};

// The process-wide list, null while no label exists.
TQzBlinkingControlsList* BlinkingControls();
// The list, created when there is none (a label's constructor calls this, then Attach).
TQzBlinkingControlsList& AcquireBlinkingControls();
// Frees the list when no control is registered any more (a label's destructor calls this after Detach).
void ReleaseBlinkListWhenEmpty();

}  // namespace kit
