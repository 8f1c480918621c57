// The kit-wide blink timer.
#include "kit/services/blinking.h"

#include <algorithm>

#include "platform/ui/controls/controls.h"
#include "platform/win/messages.h"

namespace kit {

TQzBlinkingControlsList::TQzBlinkingControlsList() : timer_(std::make_unique<ui::TTimer>(nullptr)) {
    timer_->SetInterval(500);
    timer_->SetOnTimer(ui::TNotifyEvent::Of(this, &TQzBlinkingControlsList::Tick));
    timer_->SetEnabled(true);
}

TQzBlinkingControlsList::~TQzBlinkingControlsList() = default;

void TQzBlinkingControlsList::Attach(ui::TControl* control) { controls_.push_back(control); }

void TQzBlinkingControlsList::Detach(ui::TControl* control) {
    // A control whose construction failed before it attached reaches here from its destructor: an
    // absent entry is ignored rather than raising over the first error.
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it != controls_.end()) controls_.erase(it);
}

void TQzBlinkingControlsList::SetIntervalA(int ms) {
    intervalA_ = ms;
    if (blinkState_ == 0) timer_->SetInterval(static_cast<unsigned>(ms));
}

void TQzBlinkingControlsList::SetIntervalB(int ms) {
    intervalB_ = ms;
    if (blinkState_ == 1) timer_->SetInterval(static_cast<unsigned>(ms));
}

void TQzBlinkingControlsList::Tick(ui::TObject*) {
    blinkState_ = blinkState_ == 0 ? 1 : 0;
    timer_->SetInterval(static_cast<unsigned>(blinkState_ == 0 ? intervalA_ : intervalB_));
    // A copy: a control may detach itself while it is told.
    const std::vector<ui::TControl*> controls = controls_;
    for (ui::TControl* c : controls) {
        if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
        if (c->Perform(ui::win::CM_ISBLINKING, 0, 0) == 1) c->Perform(ui::win::CM_BLINKSTATE, blinkState_, 0);
    }
}

namespace {
std::unique_ptr<TQzBlinkingControlsList>& List() {
    static std::unique_ptr<TQzBlinkingControlsList> list;
    return list;
}
}  // namespace

TQzBlinkingControlsList* BlinkingControls() { return List().get(); }

TQzBlinkingControlsList& AcquireBlinkingControls() {
    if (!List()) List() = std::make_unique<TQzBlinkingControlsList>();
    return *List();
}

void ReleaseBlinkListWhenEmpty() {
    if (List() && List()->Count() == 0) List().reset();
}

}  // namespace kit
