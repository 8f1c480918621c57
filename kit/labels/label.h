// The kit's caption control and its link variant. TQzLabel draws its caption in a three-dimensional
// text style (raised, recessed, shadowed) inside optional panel-style borders, flat, rotated about a
// point or bent along an arc, can blink with the shared blink timer and change colour while the pointer
// is over it. TQzURLLabel opens its address through the desktop shell when clicked.
#pragma once

#include <string>

#include "kit/buttons/button_types.h"
#include "kit/base/types.h"
#include "kit/services/frame_controller.h"
#include "platform/ui/stdctrls/label.h"

namespace kit {

enum TRotation { roNone, roFlat, roCurve };
inline const std::vector<std::string> kRotationNames{"roNone", "roFlat", "roCurve"};

// The centre of curved text.
enum TCenterPoint {
    cpUpperLeft, cpUpperCenter, cpUpperRight, cpLeftCenter, cpCenter, cpRightCenter, cpLowerLeft,
    cpLowerCenter, cpLowerRight,
};
inline const std::vector<std::string> kCenterPointNames{
    "cpUpperLeft", "cpUpperCenter", "cpUpperRight", "cpLeftCenter", "cpCenter",
    "cpRightCenter", "cpLowerLeft", "cpLowerCenter", "cpLowerRight"};

// How a caption too long for the label is shortened.
enum TQzCondenseCaption { ccNone, ccAtEnd, ccWithinPath };
inline const std::vector<std::string> kCondenseCaptionNames{"ccNone", "ccAtEnd", "ccWithinPath"};

class TQzLabel : public ui::TLabel, public IFrameControllerClient {
    KV_OBJECT(TQzLabel, ui::TLabel)
public:
    explicit TQzLabel(ui::TComponent* owner);
    ~TQzLabel() override;
    static void Describe(ui::ClassBuilder<TQzLabel>& c);

    // Takes the frame controller's settings this label's notifications allow.
    void ApplyFrameController() override;

    int GetAngle() const { return angle_; }
    void SetAngle(int v);
    bool GetBlinking() const { return blinking_; }
    void SetBlinking(bool v);
    TColor GetBlinkColor() const { return blinkColor_; }
    void SetBlinkColor(TColor v);
    // The intervals of the one shared blink timer: they act on every blinking control.
    unsigned short GetBlinkIntervalOff() const;
    void SetBlinkIntervalOff(unsigned short v);
    unsigned short GetBlinkIntervalOn() const;
    void SetBlinkIntervalOn(unsigned short v);
    int GetBevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v);
    TFrameStyleEx GetBorderInner() const { return borderInner_; }
    void SetBorderInner(TFrameStyleEx v);
    TFrameStyleEx GetBorderOuter() const { return borderOuter_; }
    void SetBorderOuter(TFrameStyleEx v);
    TSides GetBorderSides() const { return borderSides_; }
    void SetBorderSides(TSides v);
    TColor GetBorderColor() const { return borderColor_; }
    void SetBorderColor(TColor v);
    TColor GetBorderHighlight() const { return borderHighlight_; }
    void SetBorderHighlight(TColor v);
    TColor GetBorderShadow() const { return borderShadow_; }
    void SetBorderShadow(TColor v);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v);
    TQzCondenseCaption GetCondenseCaption() const { return condenseCaption_; }
    void SetCondenseCaption(TQzCondenseCaption v);
    TColor GetFlatColor() const { return flatColor_; }
    void SetFlatColor(TColor v);
    int GetFlatColorAdjustment() const { return flatColorAdjustment_; }
    void SetFlatColorAdjustment(int v);
    TQzFrameController* GetFrameController() const { return frameController_; }
    void SetFrameController(TQzFrameController* v);
    TQzFrameControllerNotifications GetFrameControllerNotifications() const { return notifications_; }
    void SetFrameControllerNotifications(TQzFrameControllerNotifications v) { notifications_ = v; }
    TCenterPoint GetCenterPoint() const { return centerPoint_; }
    void SetCenterPoint(TCenterPoint v);
    TColor GetFlyByColor() const { return flyByColor_; }
    void SetFlyByColor(TColor v);
    bool GetFlyByEnabled() const { return flyByEnabled_; }
    void SetFlyByEnabled(bool v);
    bool GetLightTextStyle() const { return lightTextStyle_; }
    void SetLightTextStyle(bool v);
    TRotation GetRotation() const { return rotation_; }
    void SetRotation(TRotation v);
    TColor GetHighlightColor() const { return highlightColor_; }
    void SetHighlightColor(TColor v);
    TColor GetShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor v);
    int GetShadowDepth() const { return shadowDepth_; }
    void SetShadowDepth(int v);
    int GetTextMargin() const { return textMargin_; }
    void SetTextMargin(int v);
    TTextStyle GetTextStyle() const { return textStyle_; }
    void SetTextStyle(TTextStyle v);

    // The colour of the main text pass: the normal colour, or BlinkColor in the on phase of blinking.
    TColor CurrentTextColor() const { return currentColor_; }
    bool BlinkOnPhase() const { return blinkPhase_ == 0; }

    // Color is written unless the parent's colour is used (and differs from clBtnFace).
    bool IsLabelColorStored() const { return !GetParentColor(); }

    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void Loaded() override;
    void DefineProperties(ui::TFiler& filer) override;

protected:
    void Paint() override;
    void AdjustBounds() override;
    // The alignment after right-to-left mirroring.
    ui::TAlignment MirroredAlignment() const;
    // Sets the blink phase: on (current colour := BlinkColor) or off (the normal colour).
    virtual void SetBlinkPhase(bool on);
    // Enlarges a measured text rectangle by everything drawn around the text (auto size).
    virtual void GrowTextRect(TRect& r);
    // Shrinks r to the text area inside the borders.
    virtual void TextArea(TRect& r, bool deflateBorderWidth);

private:
    void CMIsBlinking(ui::TMessage& m);
    void CMBlinkState(ui::TMessage& m);
    void CMFontChangedLabel(ui::TMessage& m);
    void CMTextChangedLabel(ui::TMessage& m);
    void CMMouseEnterLabel(ui::TMessage& m);
    void CMMouseLeaveLabel(ui::TMessage& m);
    void CMParentColorChangedLabel(ui::TMessage& m);

    void DrawFlatText(ui::TCanvas& canvas);
    void DrawCurvedText(ui::TCanvas& canvas);
    unsigned EllipsisFlags() const;
    bool Loading() const;
    // The font's face becomes "Verdana" when it cannot be rotated.
    void EnsureRotatableFont();

    int angle_ = 0;
    TColor blinkColor_ = gdi::clHighlight;
    unsigned char blinkPhase_ = 1;  // 0 on, 1 off
    bool blinking_ = false;
    int bevelWidth_ = 1;
    TFrameStyleEx borderInner_ = fsNone;
    TFrameStyleEx borderOuter_ = fsNone;
    TSides borderSides_ = kAllSides;
    TColor borderColor_ = gdi::clBtnFace;
    TColor borderHighlight_ = gdi::clBtnHighlight;
    TColor borderShadow_ = gdi::clBtnShadow;
    int borderWidth_ = 0;
    TColor flatColor_ = gdi::clBtnShadow;
    int flatColorAdjustment_ = 30;
    TColor normalColor_ = gdi::clWindowText;
    TQzFrameController* frameController_ = nullptr;
    TQzFrameControllerNotifications notifications_ = kAllFrameControllerNotifications;
    TCenterPoint centerPoint_ = cpCenter;
    TColor colorBeforeFlyBy_ = gdi::clBlack;
    bool flyByActive_ = false;  // the fly-by colour is shown (the pointer entered with FlyByEnabled)
    bool colorInitializing_ = false;
    bool flyByEnabled_ = false;
    TColor flyByColor_ = gdi::clHighlight;
    bool lightTextStyle_ = false;
    TTextStyle textStyle_ = tsNormal;
    TRotation rotation_ = roNone;
    TColor highlightColor_ = gdi::clBtnHighlight;
    TColor shadowColor_ = gdi::clBtnShadow;
    int shadowDepth_ = 2;
    int textMargin_ = 0;
    TQzCondenseCaption condenseCaption_ = ccNone;
    TColor currentColor_ = gdi::clWindowText;
};

// The program's cursor number of the link hand.
inline constexpr int crQzHandPoint = 26000;

class TQzURLLabel : public TQzLabel {
    KV_OBJECT(TQzURLLabel, TQzLabel)
public:
    explicit TQzURLLabel(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzURLLabel>& c);

    std::string GetURL() const { return url_; }
    void SetURL(const std::string& v) { url_ = v; }
    bool GetVisited() const { return visited_; }
    void SetVisited(bool v);
    TColor GetVisitedColor() const { return visitedColor_; }
    void SetVisitedColor(TColor v);
    TColor GetUnvisitedColor() const { return unvisitedColor_; }
    void SetUnvisitedColor(TColor v);

    // OnClick, then the shell opens URL (or the caption when URL is blank).
    void Click() override;

protected:
    virtual void SetFontColorFromVisited();

private:
    std::string url_;
    bool visited_ = false;
    TColor visitedColor_ = gdi::clPurple;
    TColor unvisitedColor_ = gdi::clHighlight;
};

// Registers the label classes for form files.
void RegisterLabelClasses();

}  // namespace kit
