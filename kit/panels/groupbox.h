// The kit's group box (a panel drawing a caption and one of six frame styles around or above its
// children) and the spacer (a small graphic control keeping a gap, optionally with an etched divider).
#pragma once

#include <string>
#include <vector>

#include "kit/panels/panel.h"

namespace kit {

enum TQzGroupBoxStyle { gsStandard, gsCustom, gsTopLine, gsFlat, gsBanner, gsUnderline };
inline const std::vector<std::string> kGroupBoxStyleNames{"gsStandard", "gsCustom", "gsTopLine",
                                                          "gsFlat",     "gsBanner", "gsUnderline"};

class TQzCustomGroupBox : public TQzCustomPanel {
    KV_OBJECT(TQzCustomGroupBox, TQzCustomPanel)
public:
    explicit TQzCustomGroupBox(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzCustomGroupBox>& c);

    // The panel's area, then room for the caption by the group style.
    void AdjustClientRect(TRect& r) override;
    // Only for gsCustom, with the controller's frame visible.
    void ApplyFrameController() override;

    int GetBannerHeight() const { return bannerHeight_; }
    virtual void SetBannerHeight(int v);
    TQzGroupBoxStyle GetGroupStyle() const { return groupStyle_; }
    virtual void SetGroupStyle(TQzGroupBoxStyle v);

    // The caption rectangle of the last paint (empty without caption or for gsCustom).
    TRect CaptionRect() const { return captionRect_; }

protected:
    void Paint() override;

private:
    void CMDialogChar(ui::TMessage& m);
    void CMFontChanged(ui::TMessage& m);
    int FontTextHeight(const std::string& text);

    TQzGroupBoxStyle groupStyle_ = gsFlat;
    int bannerHeight_ = 0;
    TRect captionRect_;
};

class TQzGroupBox : public TQzCustomGroupBox {
    KV_OBJECT(TQzGroupBox, TQzCustomGroupBox)
public:
    using TQzCustomGroupBox::TQzCustomGroupBox;
};

enum TOrientation { orHorizontal, orVertical };
inline const std::vector<std::string> kOrientationNames{"orHorizontal", "orVertical"};

class TQzSpacer : public ui::TGraphicControl {
    KV_OBJECT(TQzSpacer, ui::TGraphicControl)
public:
    explicit TQzSpacer(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzSpacer>& c);

    bool GetGrooved() const { return grooved_; }
    virtual void SetGrooved(bool v);
    TOrientation GetOrientation() const { return orientation_; }
    // Swaps Width and Height unless the form is being read.
    virtual void SetOrientation(TOrientation v);

protected:
    // The etched line follows the shape (wider than high or not), not the orientation.
    void Paint() override;

private:
    bool grooved_ = false;
    TOrientation orientation_ = orHorizontal;
};

// Registers the panel, group box and spacer for form files (idempotent).
void RegisterPanelClasses();

}  // namespace kit
