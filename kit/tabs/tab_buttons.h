// The auxiliary controls of the tab strip: the two-arrow scroller (auto-repeat 400/100 ms while a half
// is held, one more step on release inside), the close button at the end of the strip, the close
// button on the selected tab and the tab-menu button dropping a list of the visible tabs. Each is owned and parented by its tab control, which places and connects
// them; their faces are painted by PaintTabButtonFace.
#pragma once

#include "kit/tabs/tab_data.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/menus/menus.h"

namespace kit {

class TQzCustomTabControl;

// The face of a strip button: a gradient (or a flat fill) in the tab control's ButtonColor, darker when
// down, lighter when hot, outlined in the pen colour; a disabled face is flat.
void PaintTabButtonFace(ui::TCanvas& canvas, const TRect& rect, const TQzCustomTabControl& tabControl, bool enabled,
                        TColor penColor, bool hot, bool down);

class TQzTabScroller : public ui::TCustomControl {
    KV_OBJECT(TQzTabScroller, ui::TCustomControl)
public:
    explicit TQzTabScroller(ui::TComponent* owner);
    ~TQzTabScroller() override;
    static void Describe(ui::ClassBuilder<TQzTabScroller>& c);

    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool GetHorizontal() const { return horizontal_; }
    virtual void SetHorizontal(bool v);
    // The half that is held (0 the left or lower one, 1 the right or upper one), -1 when none.
    int PressedHalf() const { return pressed_ ? pressedHalf_ : -1; }
    int HotHalf() const { return hotHalf_; }

    ui::TNotifyEvent OnUpRightClick;
    ui::TNotifyEvent OnDownLeftClick;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    TRect HalfRect(int half) const;
    int HalfAt(int x, int y) const;
    void Fire();
    void StopTimer();
    void WMTimer(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);

    TColor frameColor_ = gdi::clBtnShadow;
    bool horizontal_ = true;
    bool pressed_ = false;
    bool pressedInside_ = false;
    int pressedHalf_ = 0;
    int hotHalf_ = -1;
    bool timer_ = false;
};

class TQzTabControlCloseButton : public ui::TCustomControl {
    KV_OBJECT(TQzTabControlCloseButton, ui::TCustomControl)
public:
    explicit TQzTabControlCloseButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzTabControlCloseButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool Hot() const { return hot_; }
    ui::TNotifyEvent OnClose;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    bool pressed_ = false;
    bool pressedInside_ = false;
    bool hot_ = false;
};

class TQzActiveTabCloseButton : public ui::TGraphicControl {
    KV_OBJECT(TQzActiveTabCloseButton, ui::TGraphicControl)
public:
    explicit TQzActiveTabCloseButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzActiveTabCloseButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool Hot() const { return hot_; }
    ui::TNotifyEvent OnClose;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    bool pressed_ = false;
    bool pressedInside_ = false;
    bool hot_ = false;
};

class TQzTabMenuButton : public ui::TCustomControl {
    KV_OBJECT(TQzTabMenuButton, ui::TCustomControl)
public:
    explicit TQzTabMenuButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzTabMenuButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    ui::TPopupMenu* Menu() const { return menu_; }

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    // Fills the menu with the visible tabs and pops it up beside the button.
    void DropList();
    void ItemClick(ui::TObject* sender);
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    bool pressed_ = false;
    bool pressedInside_ = false;
    bool hot_ = false;
    ui::TPopupMenu* menu_ = nullptr;
};

}  // namespace kit
