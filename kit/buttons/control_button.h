// TQzControlButton: the small window-less button that edits embed — a glyph button, an arrow button or a
// drop-down button, optionally flat, with optional auto repeat while it is held (first repeat after
// InitialDelay, then every Delay milliseconds on the layer's clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/types.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/timer.h"

namespace kit {

enum TQzControlButtonStyle { cbsNone, cbsLeft, cbsUp, cbsRight, cbsDown, cbsDropDown };
inline const std::vector<std::string> kControlButtonStyleNames{"cbsNone",  "cbsLeft", "cbsUp",
                                                               "cbsRight", "cbsDown", "cbsDropDown"};

class TQzControlButton : public ui::TGraphicControl {
    KV_OBJECT(TQzControlButton, ui::TGraphicControl)
public:
    explicit TQzControlButton(ui::TComponent* owner);
    ~TQzControlButton() override;
    static void Describe(ui::ClassBuilder<TQzControlButton>& c);

    bool GetFlat() const { return flat_; }
    void SetFlat(bool v);
    ui::TBitmap* GetGlyph() const { return glyph_.get(); }
    void SetGlyph(ui::TBitmap* v);
    int GetNumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int v);
    bool GetRepeatClicks() const { return repeatClicks_; }
    void SetRepeatClicks(bool v) { repeatClicks_ = v; }
    std::uint16_t GetInitialDelay() const { return initialDelay_; }
    void SetInitialDelay(std::uint16_t v) { initialDelay_ = v; }
    std::uint16_t GetDelay() const { return delay_; }
    void SetDelay(std::uint16_t v) { delay_ = v; }
    TQzControlButtonStyle GetStyle() const { return style_; }
    void SetStyle(TQzControlButtonStyle v);

    bool Down() const { return down_; }
    bool MouseInControl() const { return mouseInControl_; }
    // The repeat timer, once made (tests read its state).
    const ui::TTimer* RepeatTimer() const { return timer_; }

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    // The faces; each takes the rectangle and leaves it inside the face.
    virtual void PaintGlyphFace(ui::TRect& r);
    virtual void PaintArrowFace(ui::TRect& r);
    virtual void PaintDropDownFace(ui::TRect& r);
    // Draws glyph cell `index` into r.
    virtual void PaintGlyphCell(const ui::TRect& r, int index);
    // Glyph width div NumGlyphs by glyph height.
    virtual gdi::SIZE GlyphCellSize() const;

private:
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void GlyphChanged(ui::TObject*);
    void TimerTick(ui::TObject*);
    // Down, or the pointer over an enabled button.
    bool Active() const;
    // The themed element's state: 3 pressed, 2 hot, 1 normal, 4 disabled.
    int ThemeState() const;
    // The classic frame: a flat button is framed only while active (sunk while down), another one is
    // outlined while down and framed in `raised` otherwise. Returns the rectangle inside the frame.
    ui::TRect PaintClassicFrame(ui::TCanvas& canvas, ui::TRect r, TFrameStyleEx raised) const;

    bool down_ = false;
    bool tracking_ = false;
    bool flat_ = false;
    std::unique_ptr<ui::TBitmap> glyph_;
    int numGlyphs_ = 1;
    bool repeatClicks_ = false;
    std::uint16_t initialDelay_ = 400;
    std::uint16_t delay_ = 100;
    TQzControlButtonStyle style_ = cbsNone;
    bool mouseInControl_ = false;
    // Made on first use and owned by the button (as a component).
    ui::TTimer* timer_ = nullptr;
};

}  // namespace kit
