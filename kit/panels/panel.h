// The kit's container control: outer and inner frames of any frame style on chosen sides with a
// border-width band between them, a plain or gradient face, an optional dot or line grid, a caption with
// margins, word wrap and vertical alignment, transparency over the parent, the children's enabled states
// kept while it is disabled, and the settings of a frame controller. The group box, the toolbar and the
// popups derive from it. As a dock site (DockSite with UseDockManager) it lays its dock clients out with
// the panel's dock manager (TQzPanelDockManager below), which gives each a caption bar.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "kit/base/types.h"
#include "kit/services/frame_controller.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/docking.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace kit {

enum TAlignmentVertical { avTop, avCenter, avBottom };
inline const std::vector<std::string> kAlignmentVerticalNames{"avTop", "avCenter", "avBottom"};
enum TQzGridStyle { gsDots, gsDottedLines, gsSolidLines };
inline const std::vector<std::string> kGridStyleNames{"gsDots", "gsDottedLines", "gsSolidLines"};

class TQzCustomPanel : public ui::TCustomPanel, public IFrameControllerClient {
    KV_OBJECT(TQzCustomPanel, ui::TCustomPanel)
public:
    explicit TQzCustomPanel(ui::TComponent* owner);
    ~TQzCustomPanel() override;
    static void Describe(ui::ClassBuilder<TQzCustomPanel>& c);

    // ---- geometry ---------------------------------------------------------------------------------
    // Inside the frames (not for a dock site).
    TRect GetClientRect() override;
    // Keeps the bottom edge of a bottom-aligned panel and the right edge of a right-aligned one.
    void SetBounds(int left, int top, int width, int height) override;
    void AdjustClientRect(TRect& r) override;
    virtual TPoint GetCursorClientPos();
    // r shrunk by BorderWidth (when asked) and by the outer and inner frames on BorderSides.
    virtual TRect ShrinkForBorders(TRect r, bool includeBorderWidth);
    virtual TRect GetOuterRect();
    virtual TPoint GetInvalidationMargin();
    virtual void GetGradientColors(TColor& start, TColor& stop);
    virtual void GetFlatColors(TColor& color, int& adjustment);
    void ApplyFrameController() override;

    // ---- properties -------------------------------------------------------------------------------
    TAlignmentVertical GetAlignmentVertical() const { return alignmentVertical_; }
    virtual void SetAlignmentVertical(TAlignmentVertical v);
    TColor GetBorderColor() const { return borderColor_; }
    virtual void SetBorderColor(TColor v);
    TFrameStyleEx GetBorderInner() const { return borderInner_; }
    virtual void SetBorderInner(TFrameStyleEx v);
    TFrameStyleEx GetBorderOuter() const { return borderOuter_; }
    virtual void SetBorderOuter(TFrameStyleEx v);
    TSides GetBorderSides() const { return borderSides_; }
    virtual void SetBorderSides(TSides v);
    TColor GetBorderHighlight() const { return borderHighlight_; }
    virtual void SetBorderHighlight(TColor v);
    TColor GetBorderShadow() const { return borderShadow_; }
    virtual void SetBorderShadow(TColor v);
    TColor GetFlatColor() const { return flatColor_; }
    virtual void SetFlatColor(TColor v);
    int GetFlatColorAdjustment() const { return flatColorAdjustment_; }
    virtual void SetFlatColorAdjustment(int v);
    TQzFrameController* GetFrameController() const { return frameController_; }
    virtual void SetFrameController(TQzFrameController* v);
    TQzFrameControllerNotifications GetFrameControllerNotifications() const { return notifications_; }
    void SetFrameControllerNotifications(TQzFrameControllerNotifications v) { notifications_ = v; }
    TQzGradientColorStyle GetGradientColorStyle() const { return gradientColorStyle_; }
    virtual void SetGradientColorStyle(TQzGradientColorStyle v);
    TColor GetGradientColorStart() const { return gradientColorStart_; }
    virtual void SetGradientColorStart(TColor v);
    TColor GetGradientColorStop() const { return gradientColorStop_; }
    virtual void SetGradientColorStop(TColor v);
    TGradientDirection GetGradientDirection() const { return gradientDirection_; }
    virtual void SetGradientDirection(TGradientDirection v);
    TColor GetGridColor() const { return gridColor_; }
    virtual void SetGridColor(TColor v);
    TQzGridStyle GetGridStyle() const { return gridStyle_; }
    virtual void SetGridStyle(TQzGridStyle v);
    std::uint16_t GetGridXSize() const { return gridXSize_; }
    virtual void SetGridXSize(std::uint16_t v);
    std::uint16_t GetGridYSize() const { return gridYSize_; }
    virtual void SetGridYSize(std::uint16_t v);
    bool GetPaintClientArea() const { return paintClientArea_; }
    virtual void SetPaintClientArea(bool v);
    bool GetShowGrid() const { return showGrid_; }
    virtual void SetShowGrid(bool v);
    bool GetTransparent() const { return transparent_; }
    virtual void SetTransparent(bool v);
    int GetTextMargin() const { return textMargin_; }
    virtual void SetTextMargin(int v);
    int GetTextMarginVertical() const { return textMarginVertical_; }
    virtual void SetTextMarginVertical(int v);
    bool GetWordWrap() const { return wordWrap_; }
    virtual void SetWordWrap(bool v);
    TQzVisualStyle GetVisualStyle() const { return visualStyle_; }
    virtual void SetVisualStyle(TQzVisualStyle v);
    bool GetShowDockClientCaptions() const { return showDockClientCaptions_; }
    void SetShowDockClientCaptions(bool v);

    // The children's enabled states recorded when the panel was disabled, in child order.
    const std::vector<std::pair<ui::TControl*, bool>>& EnabledList() const { return enabledList_; }

    ui::TNotifyEvent OnPaint;

    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void DefineProperties(ui::TFiler& filer) override;

protected:
    void Paint() override;
    // A dock site with UseDockManager gets the panel's dock manager.
    std::unique_ptr<ui::IDockManager> CreateDockManager() override;
    virtual void DrawCaption(TRect r);
    virtual void DrawGrid(TRect r);
    // Invalidates a rectangle of the window (nothing before the window exists).
    void InvalidateRect(const TRect& r);

private:
    void CMEnabledChanged(ui::TMessage& m);
    void WMWindowPosChanged(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    void WMThemeChanged(ui::TMessage& m);
    void Changed(bool realign);

    TAlignmentVertical alignmentVertical_ = avCenter;
    TFrameStyleEx borderInner_ = fsNone;
    TFrameStyleEx borderOuter_ = fsRaised;
    TSides borderSides_ = kAllSides;
    TColor borderColor_ = gdi::clBtnFace;
    TColor borderHighlight_ = gdi::clBtnHighlight;
    TColor borderShadow_ = gdi::clBtnShadow;
    TColor flatColor_ = gdi::clBtnShadow;
    int flatColorAdjustment_ = 30;
    bool paintClientArea_ = true;
    TQzVisualStyle visualStyle_ = vsWinXP;
    TQzGradientColorStyle gradientColorStyle_ = gcsSystem;
    TColor gradientColorStart_ = gdi::clWhite;
    TColor gradientColorStop_ = gdi::clBtnFace;
    TGradientDirection gradientDirection_ = gdHorizontalEnd;
    TColor gridColor_ = gdi::clBtnShadow;
    TQzGridStyle gridStyle_ = gsDots;
    std::uint16_t gridXSize_ = 8;
    std::uint16_t gridYSize_ = 8;
    bool showGrid_ = false;
    bool transparent_ = false;
    int textMargin_ = 0;
    int textMarginVertical_ = 0;
    bool wordWrap_ = true;
    bool showDockClientCaptions_ = true;
    std::vector<std::pair<ui::TControl*, bool>> enabledList_;
    TQzFrameController* frameController_ = nullptr;
    TQzFrameControllerNotifications notifications_ = kAllFrameControllerNotifications;
    // The size the panel had when it was last placed, for the strips WM_WINDOWPOSCHANGED invalidates.
    int placedWidth_ = 0;
    int placedHeight_ = 0;
};

class TQzPanel : public TQzCustomPanel {
    KV_OBJECT(TQzPanel, TQzCustomPanel)
public:
    using TQzCustomPanel::TQzCustomPanel;
};

// The panel's dock manager (panel_dock.cpp): the clients of a panel that is a dock site get a 14-pixel
// caption bar of their own (across the client's top, or down its left side when the panel is aligned at
// the top or the bottom) with the client's caption and a close glyph, coloured as an active or inactive
// window caption.
class TQzPanelDockManager : public ui::TDockTree {
public:
    explicit TQzPanelDockManager(TQzCustomPanel* panel);
    ~TQzPanelDockManager() override;
    TQzCustomPanel* Panel() const { return panel_; }
    ui::TFont* CaptionFont() const { return captionFont_.get(); }
    // Any message of the dock site: a command or a mouse activation repaints the grabbers.
    void SiteMessage(ui::TMessage& m) override;

protected:
    void AdjustDockRect(ui::TControl* control, TRect& rect) override;
    void PaintDockFrame(ui::TCanvas* canvas, ui::TControl* control, const TRect& rect) override;

private:
    TQzCustomPanel* panel_;
    std::unique_ptr<ui::TFont> captionFont_;
    // The close glyph's font of the original ("Marlett") has no counterpart here: the glyph is drawn as
    // the kit's close cross in the same place.
};

}  // namespace kit
