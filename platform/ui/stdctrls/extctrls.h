// Panels, bevels, images, shapes and the splitter of the class library (platform/docs/gui-layer.md §4.1,
// §4.2, §4.8): TCustomPanel/TPanel with bevels and a centred caption, TBevel, TImage with its TPicture,
// TShape, and TSplitter, which resizes the control before it with an inverted checker line while dragged.
#pragma once

#include <memory>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/stdctrls/alignment.h"

namespace ui {

// Draws width rings inside r: top and left in topColor, bottom and right in bottomColor (which owns the
// top-right and bottom-left corners); r becomes the rectangle inside them.
void Frame3D(TCanvas* canvas, TRect& r, TColor topColor, TColor bottomColor, int width);

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TPanelBevel = TBevelCut;
// A panel's border: bsNone or bsSingle of the forms' border styles.
using TBorderStyle = TFormBorderStyle;

class TCustomPanel : public TCustomControl {
    KV_OBJECT(TCustomPanel, TCustomControl)
public:
    explicit TCustomPanel(TComponent* owner);
    static void Describe(ClassBuilder<TCustomPanel>& c);

    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    TPanelBevel GetBevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel v);
    TPanelBevel GetBevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel v);
    int GetBevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int v);
    int GetBorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int v);
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);
    bool GetFullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool v) { fullRepaint_ = v; }
    bool GetLocked() const { return locked_; }
    void SetLocked(bool v) { locked_ = v; }
    // Inside the border width and the bevels.
    void AdjustClientRect(TRect& r) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void Paint() override;

private:
    void CMTextChanged(TMessage& m);
    TAlignment alignment_ = taCenter;
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
    bool fullRepaint_ = true;
    bool locked_ = false;
};

class TPanel : public TCustomPanel {
    KV_OBJECT(TPanel, TCustomPanel)
public:
    using TCustomPanel::TCustomPanel;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
    KV_OBJECT(TBevel, TGraphicControl)
public:
    explicit TBevel(TComponent* owner);
    static void Describe(ClassBuilder<TBevel>& c);
    TBevelShape GetShape() const { return shape_; }
    void SetShape(TBevelShape v);
    TBevelStyle GetStyle() const { return style_; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// What an image shows: a bitmap (the layer's one kind of graphic).
class TPicture : public TPersistent {
    KV_OBJECT(TPicture, TPersistent)
public:
    TPicture();
    ~TPicture() override;
    static void Describe(ClassBuilder<TPicture>& c);
    void Assign(const TPersistent* source) override;
    TBitmap* GetBitmap() const { return bitmap_.get(); }
    void SetBitmap(TBitmap* v) { bitmap_->Assign(v); }
    int Width() const { return bitmap_->GetWidth(); }
    int Height() const { return bitmap_->GetHeight(); }
    TNotifyEvent OnChange;

private:
    void BitmapChanged(TObject*);
    std::unique_ptr<TBitmap> bitmap_;
};

class TImage : public TGraphicControl {
    KV_OBJECT(TImage, TGraphicControl)
public:
    explicit TImage(TComponent* owner);
    ~TImage() override;
    static void Describe(ClassBuilder<TImage>& c);

    TPicture* GetPicture() const { return picture_.get(); }
    void SetPicture(TPicture* v) { picture_->Assign(v); }
    bool GetCenter() const { return center_; }
    void SetCenter(bool v);
    bool GetProportional() const { return proportional_; }
    void SetProportional(bool v);
    bool GetStretch() const { return stretch_; }
    void SetStretch(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    void SetAutoSize(bool v) override;
    // Where the picture is drawn in the client area.
    TRect DestRect() const;

protected:
    void Paint() override;

private:
    void PictureChanged(TObject*);
    std::unique_ptr<TPicture> picture_;
    bool center_ = false;
    bool proportional_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
    KV_OBJECT(TShape, TGraphicControl)
public:
    explicit TShape(TComponent* owner);
    ~TShape() override;
    static void Describe(ClassBuilder<TShape>& c);
    TBrush* GetBrush() const { return brush_.get(); }
    void SetBrush(TBrush* v) { brush_->Assign(v); }
    TPen* GetPen() const { return pen_.get(); }
    void SetPen(TPen* v) { pen_->Assign(v); }
    TShapeType GetShape() const { return shape_; }
    void SetShape(TShapeType v);

protected:
    void Paint() override;

private:
    void StyleChanged(TObject*) { Invalidate(); }
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TPen> pen_;
    TShapeType shape_ = stRectangle;
};

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
using TCanResizeSplitterEvent = Delegate<void(TObject* sender, int& newSize, bool& accept)>;

// Aligned beside the control it resizes (alLeft by default: the control to its left). A drag is applied on
// release (rsPattern, rsLine) or as it goes (rsUpdate); the size stays in [MinSize, the room the other
// aligned controls leave], and with AutoSnap a size at or below MinSize closes the control (0).
class TSplitter : public TGraphicControl {
    KV_OBJECT(TSplitter, TGraphicControl)
public:
    explicit TSplitter(TComponent* owner);
    ~TSplitter() override;
    static void Describe(ClassBuilder<TSplitter>& c);

    bool GetAutoSnap() const { return autoSnap_; }
    void SetAutoSnap(bool v) { autoSnap_ = v; }
    bool GetBeveled() const { return beveled_; }
    void SetBeveled(bool v);
    int GetMinSize() const { return minSize_; }
    void SetMinSize(int v) { minSize_ = v < 1 ? 1 : v; }
    TResizeStyle GetResizeStyle() const { return resizeStyle_; }
    void SetResizeStyle(TResizeStyle v) { resizeStyle_ = v; }
    // The control being resized during a drag (null otherwise).
    TControl* SizedControl() const { return control_; }

    TCanResizeSplitterEvent OnCanResize;
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    virtual bool CanResize(int& newSize);

private:
    TControl* FindControl() const;
    void CalcSplitSize(int x, int y, int& newSize, int& split) const;
    bool DoCanResize(int& newSize);
    void UpdateControlSize();
    void DrawLine();
    void AllocateLineDC();
    void ReleaseLineDC();
    void StopSizing();
    void CMCancelMode(TMessage& m);

    bool autoSnap_ = true;
    bool beveled_ = false;
    int minSize_ = 30;
    int maxSize_ = 0;
    TResizeStyle resizeStyle_ = rsPattern;
    TControl* control_ = nullptr;
    TPoint downPos_;
    int newSize_ = 0, oldSize_ = -1, split_ = 0;
    bool lineVisible_ = false;
    gdi::HDC lineDC_ = 0;
    HWND lineWindow_ = 0;
    gdi::HBITMAP patternBitmap_ = 0;
    gdi::HBRUSH patternBrush_ = 0;
    gdi::HGDIOBJ prevBrush_ = 0;
};

}  // namespace ui
