/*
 * Stores a framed control's frame settings and keeps its link to a frame controller it does not
 * own. The frame setters ignore an unchanged value; otherwise they store it first and then call a
 * hook the control implements, so the hook already reads the new state. The link ends from either
 * side: the destructor unlinks the control, and the removal notice clears the pointer.
 */
#include "kit/edits/frame_properties.h"

namespace kit {

TQzFramedControl::~TQzFramedControl() {
    if (frameController_ != nullptr) frameController_->Unlink(&control_);
}

bool TQzFramedControl::ControllerPushes(TQzFrameControllerProperty p) const {
    return frameController_ != nullptr && notifications_.Contains(p);
}

// The old controller is unlinked before the pointer moves on. FreeNotification asks for the
// opRemove notice that ForgetFrameController waits for.
void TQzFramedControl::SetFrameController(TQzFrameController* v) {
    if (frameController_ != nullptr) frameController_->Unlink(&control_);
    frameController_ = v;
    if (v != nullptr) {
        v->Link(&control_);
        v->FreeNotification(&control_);
    }
}

// Without this, the destructor would call Unlink through a dangling pointer.
void TQzFramedControl::ForgetFrameController(ui::TComponent* component, ui::TOperation operation) {
    if (operation == ui::opRemove && component == frameController_) frameController_ = nullptr;
}

void TQzFramedControl::SetFrameVisible(bool v) {
    if (v == frameVisible_) return;
    frameVisible_ = v;
    FrameVisibleChanged();
}

void TQzFramedControl::SetFrameColor(TColor v) {
    if (v == frameColor_) return;
    frameColor_ = v;
    FrameLookChanged();
}

void TQzFramedControl::SetFrameHotColor(TColor v) {
    if (v == frameHotColor_) return;
    frameHotColor_ = v;
    FrameLookChanged();
}

void TQzFramedControl::SetFrameHotTrack(bool v) {
    if (v == frameHotTrack_) return;
    frameHotTrack_ = v;
    // Switching off leaves the frame visible. During form reading the sides stay untouched, so a
    // FrameSides value already read survives.
    if (v) {
        SetFrameVisible(true);
        if ((control_.ComponentState() & ui::csLoading) == 0) SetFrameSides(kAllSides);
    }
    FrameLookChanged();
    // The hot look covers the client area too (the edit's drop button, the combo's face).
    control_.Invalidate();
}

void TQzFramedControl::SetFrameHotStyle(TFrameStyle v) {
    if (v == frameHotStyle_) return;
    frameHotStyle_ = v;
    FrameLookChanged();
}

void TQzFramedControl::SetFrameStyle(TFrameStyle v) {
    if (v == frameStyle_) return;
    frameStyle_ = v;
    FrameLookChanged();
}

void TQzFramedControl::SetFrameSides(TSides v) {
    if (v == frameSides_) return;
    frameSides_ = v;
    FrameLookChanged();
}

void TQzFramedControl::SetFramingPreference(TFramingPreference v) {
    if (v == framingPreference_) return;
    framingPreference_ = v;
    if (v == fpCustomFraming) FrameLookChanged();
}

}  // namespace kit
