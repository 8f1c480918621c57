// The frame the kit's framed edit and combo box paint over their border, and their link to the kit's frame
// controller, kept once for both: the eight frame properties (FrameVisible, FrameColor, FrameHotColor,
// FrameHotTrack, FrameHotStyle, FrameStyle, FrameSides, FramingPreference), the controller with the
// pushes the control takes from it, and their description for form files. The frame properties of older
// forms are read by DefineOldFrameProperties (frame_controller.h).
#pragma once

#include "kit/base/types.h"
#include "kit/services/frame_controller.h"
#include "platform/objects/classbuilder.h"
#include "platform/ui/controls/controls.h"

namespace kit {

class TQzFramedControl {
public:
    TQzFramedControl(const TQzFramedControl&) = delete;
    TQzFramedControl& operator=(const TQzFramedControl&) = delete;

    bool GetFrameVisible() const { return frameVisible_; }
    virtual void SetFrameVisible(bool v);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    TColor GetFrameHotColor() const { return frameHotColor_; }
    virtual void SetFrameHotColor(TColor v);
    bool GetFrameHotTrack() const { return frameHotTrack_; }
    // Hot tracking shows the frame, on all four sides unless a form is being read.
    virtual void SetFrameHotTrack(bool v);
    TFrameStyle GetFrameHotStyle() const { return frameHotStyle_; }
    virtual void SetFrameHotStyle(TFrameStyle v);
    TFrameStyle GetFrameStyle() const { return frameStyle_; }
    virtual void SetFrameStyle(TFrameStyle v);
    TSides GetFrameSides() const { return frameSides_; }
    virtual void SetFrameSides(TSides v);
    TFramingPreference GetFramingPreference() const { return framingPreference_; }
    virtual void SetFramingPreference(TFramingPreference v);
    TQzFrameController* GetFrameController() const { return frameController_; }
    virtual void SetFrameController(TQzFrameController* v);
    TQzFrameControllerNotifications GetFrameControllerNotifications() const { return notifications_; }
    void SetFrameControllerNotifications(TQzFrameControllerNotifications v) { notifications_ = v; }

    // Whether the linked frame controller sets the property (it is then not written to the form).
    bool ControllerPushes(TQzFrameControllerProperty p) const;
    bool IsFrameColorStored() const { return !ControllerPushes(fcpFrameColor); }
    bool IsFrameHotColorStored() const { return !ControllerPushes(fcpFrameHotColor); }
    bool IsFrameHotTrackStored() const { return !ControllerPushes(fcpFrameHotTrack); }
    bool IsFrameHotStyleStored() const { return !ControllerPushes(fcpFrameHotStyle); }
    bool IsFrameSidesStored() const { return !ControllerPushes(fcpFrameSides); }
    bool IsFrameStyleStored() const { return !ControllerPushes(fcpFrameStyle); }
    // Written when True, and also as False beside FrameHotTrack, whose writer switches it on while the form
    // is read: left out, a frame switched off again would come back visible.
    bool IsFrameVisibleStored() const {
        return !ControllerPushes(fcpFrameVisible) && (frameVisible_ || frameHotTrack_);
    }
    bool IsFramingPreferenceStored() const { return !ControllerPushes(fcpFramingPreference); }

protected:
    explicit TQzFramedControl(ui::TControl& control) : control_(control) {}
    // Leaves the controller's list.
    virtual ~TQzFramedControl();

    // What the control does when FrameVisible changes (its border and window follow).
    virtual void FrameVisibleChanged() = 0;
    // Draws the frame again after one of its looks changed.
    virtual void FrameLookChanged() = 0;
    // To be called from the control's Notification: a controller that goes is forgotten.
    void ForgetFrameController(ui::TComponent* component, ui::TOperation operation);

    bool frameVisible_ = false;
    TColor frameColor_ = gdi::clBtnShadow;
    TColor frameHotColor_ = gdi::clBtnShadow;
    bool frameHotTrack_ = false;
    TFrameStyle frameHotStyle_ = fsFlatBold;
    TFrameStyle frameStyle_ = fsFlat;
    TSides frameSides_ = kAllSides;
    TFramingPreference framingPreference_ = fpXPThemes;

private:
    ui::TControl& control_;
    TQzFrameController* frameController_ = nullptr;  // not owned
    TQzFrameControllerNotifications notifications_ = kAllFrameControllerNotifications;
};

// The published frame properties of a framed control class, in the order they are written.
template <class T>
void DescribeFrameProperties(ui::ClassBuilder<T>& c) {
    c.Property("FrameColor", &T::GetFrameColor, &T::SetFrameColor)
        .Color()
        .Default(gdi::clBtnShadow)
        .Stored(&T::IsFrameColorStored);
    c.Property("FrameController", &T::GetFrameController, &T::SetFrameController);
    c.Property("FrameControllerNotifications", &T::GetFrameControllerNotifications,
               &T::SetFrameControllerNotifications)
        .Enum(kFrameControllerPropertyNames)
        .NoDefault();
    c.Property("FrameHotColor", &T::GetFrameHotColor, &T::SetFrameHotColor)
        .Color()
        .Default(gdi::clBtnShadow)
        .Stored(&T::IsFrameHotColorStored);
    c.Property("FrameHotStyle", &T::GetFrameHotStyle, &T::SetFrameHotStyle)
        .Enum(kFrameStyleNames)
        .Default(fsFlatBold)
        .Stored(&T::IsFrameHotStyleStored);
    c.Property("FrameHotTrack", &T::GetFrameHotTrack, &T::SetFrameHotTrack)
        .Default(false)
        .Stored(&T::IsFrameHotTrackStored);
    c.Property("FrameSides", &T::GetFrameSides, &T::SetFrameSides)
        .Enum(kSideNames)
        .Default(kAllSides)
        .Stored(&T::IsFrameSidesStored);
    c.Property("FrameStyle", &T::GetFrameStyle, &T::SetFrameStyle)
        .Enum(kFrameStyleNames)
        .Default(fsFlat)
        .Stored(&T::IsFrameStyleStored);
    c.Property("FrameVisible", &T::GetFrameVisible, &T::SetFrameVisible)
        .NoDefault()
        .Stored(&T::IsFrameVisibleStored);
    c.Property("FramingPreference", &T::GetFramingPreference, &T::SetFramingPreference)
        .Enum(kFramingPreferenceNames)
        .Default(fpXPThemes)
        .Stored(&T::IsFramingPreferenceStored);
}

}  // namespace kit
