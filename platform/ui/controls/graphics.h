// The canvas objects of the class library over platform/gdi: TFont, TPen and TBrush (persistent
// descriptions whose GDI handles are made lazily and remade after a change), TCanvas (a DC with the
// three objects selected on demand) and TBitmap (a 32-bit bitmap with its own memory canvas).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/objects/object.h"

namespace ui {

using gdi::TColor;

// ---- graphics objects ----------------------------------------------------------------------------
// A persistent drawing description with a change event; its GDI handle is made on demand and dropped
// whenever a property changes.
class TGraphicsObject : public TPersistent {
    KV_OBJECT(TGraphicsObject, TPersistent)
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

class TFont : public TGraphicsObject {
    KV_OBJECT(TFont, TGraphicsObject)
public:
    TFont();
    ~TFont() override;
    static void Describe(ClassBuilder<TFont>& c);
    void Assign(const TPersistent* source) override;

    int GetCharset() const { return charset_; }
    void SetCharset(int v);
    TColor GetColor() const { return color_; }
    void SetColor(TColor v);
    int GetHeight() const { return height_; }
    void SetHeight(int v);
    std::string GetName() const { return name_; }
    void SetName(const std::string& v);
    TFontPitch GetPitch() const { return pitch_; }
    void SetPitch(TFontPitch v);
    // Points at 96 pixels per inch: Size = -Height * 72 / 96 (rounded).
    int GetSize() const;
    void SetSize(int points);
    TFontStyles GetStyle() const { return style_; }
    void SetStyle(TFontStyles v);
    bool IsSizeStored() const { return false; }  // the height is written instead
    // The present values become the ones a form file need not write. An owner that makes its font other
    // than a plain font (an underlined link, a face of its own) calls it once it has, so a value set back
    // to the plain font's is written and read back as such; copies (Assign) keep their own.
    void KeepAsDefaults();

    gdi::HFONT Handle();
    gdi::LOGFONT LogFont() const;

private:
    // The values a form file need not write: the plain font's unless KeepAsDefaults moved them.
    struct Defaults {
        int charset = 1;
        TColor color = gdi::clWindowText;
        std::string name = "MS Sans Serif";
        TFontPitch pitch = fpDefault;
        TFontStyles style;
    };
    bool IsCharsetStored() const { return charset_ != defaults_.charset; }
    bool IsColorStored() const { return color_ != defaults_.color; }
    bool IsNameStored() const { return name_ != defaults_.name; }
    bool IsPitchStored() const { return pitch_ != defaults_.pitch; }
    bool IsStyleStored() const { return !(style_ == defaults_.style); }
    void Drop();
    Defaults defaults_;
    int charset_ = 1;
    TColor color_ = gdi::clWindowText;
    int height_ = -11;
    std::string name_ = "MS Sans Serif";
    TFontPitch pitch_ = fpDefault;
    TFontStyles style_;
    gdi::HFONT handle_ = 0;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };

class TPen : public TGraphicsObject {
    KV_OBJECT(TPen, TGraphicsObject)
public:
    TPen() = default;
    ~TPen() override;
    static void Describe(ClassBuilder<TPen>& c);
    void Assign(const TPersistent* source) override;

    TColor GetColor() const { return color_; }
    void SetColor(TColor v);
    TPenMode GetMode() const { return mode_; }
    void SetMode(TPenMode v);
    TPenStyle GetStyle() const { return style_; }
    void SetStyle(TPenStyle v);
    int GetWidth() const { return width_; }
    void SetWidth(int v);
    gdi::HPEN Handle();
    // The ROP2 code of the mode.
    int Rop2() const;

private:
    void Drop();
    TColor color_ = gdi::clBlack;
    TPenMode mode_ = pmCopy;
    TPenStyle style_ = psSolid;
    int width_ = 1;
    gdi::HPEN handle_ = 0;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

class TBrush : public TGraphicsObject {
    KV_OBJECT(TBrush, TGraphicsObject)
public:
    TBrush() = default;
    ~TBrush() override;
    static void Describe(ClassBuilder<TBrush>& c);
    void Assign(const TPersistent* source) override;

    TColor GetColor() const { return color_; }
    void SetColor(TColor v);
    TBrushStyle GetStyle() const { return style_; }
    void SetStyle(TBrushStyle v);
    // A pattern bitmap (its top-left 8 x 8 pixels); null for none. Not owned.
    TBitmap* GetBitmap() const { return bitmap_; }
    void SetBitmap(TBitmap* v);
    gdi::HBRUSH Handle();

private:
    void Drop();
    TColor color_ = gdi::clWhite;
    TBrushStyle style_ = bsSolid;
    TBitmap* bitmap_ = nullptr;
    gdi::HBRUSH handle_ = 0;
};

// ---- the canvas ----------------------------------------------------------------------------------
enum TCanvasStateFlag { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = Set<TCanvasStateFlag>;

class TCanvas : public TPersistent {
    KV_OBJECT(TCanvas, TPersistent)
public:
    TCanvas();
    ~TCanvas() override;

    // The DC drawn on; a canvas without one asks CreateHandle (EInvalidOperation "Canvas does not allow
    // drawing" for a plain canvas).
    gdi::HDC GetHandle();
    void SetHandle(gdi::HDC dc);
    bool HandleAllocated() const { return dc_ != 0; }

    TFont* GetFont() const { return font_.get(); }
    void SetFont(TFont* v) { font_->Assign(v); }
    TPen* GetPen() const { return pen_.get(); }
    void SetPen(TPen* v) { pen_->Assign(v); }
    TBrush* GetBrush() const { return brush_.get(); }
    void SetBrush(TBrush* v) { brush_->Assign(v); }
    std::uint32_t GetCopyMode() const { return copyMode_; }
    void SetCopyMode(std::uint32_t v) { copyMode_ = v; }
    gdi::POINT GetPenPos();
    void SetPenPos(gdi::POINT p) { MoveTo(p.x, p.y); }
    gdi::COLORREF GetPixel(int x, int y);
    void SetPixel(int x, int y, TColor c);
    gdi::RECT GetClipRect();

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const std::vector<gdi::POINT>& points);
    void Polygon(const std::vector<gdi::POINT>& points);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const gdi::RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void FillRect(const gdi::RECT& r);
    void FrameRect(const gdi::RECT& r);
    void DrawFocusRect(const gdi::RECT& r);
    void TextOut(int x, int y, const std::string& text);
    // Text clipped to r, drawn at (x, y) (opaque over r unless the brush is clear).
    void TextRect(const gdi::RECT& r, int x, int y, const std::string& text);
    gdi::SIZE TextExtent(const std::string& text);
    int TextWidth(const std::string& text) { return TextExtent(text).cx; }
    int TextHeight(const std::string& text) { return TextExtent(text).cy; }
    int DrawText(const std::string& text, gdi::RECT& r, unsigned format);
    void Draw(int x, int y, TBitmap* bitmap);
    void StretchDraw(const gdi::RECT& r, TBitmap* bitmap);
    void CopyRect(const gdi::RECT& dest, TCanvas* source, const gdi::RECT& src);
    // Drops the selected objects so they are selected again (after someone else changed the DC).
    void Refresh();

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void CreateHandle();
    // The DC without making one.
    gdi::HDC RawHandle() const { return dc_; }
    // Selects what `state` needs into the DC.
    void RequiredState(TCanvasState state);
    void DeselectHandles();
    void Changing();
    void Changed();

private:
    void FontChanged(TObject*) { state_.Exclude(csFontValid); }
    void PenChanged(TObject*) { state_.Exclude(csPenValid); }
    void BrushChanged(TObject*) { state_.Exclude(csBrushValid); }

    gdi::HDC dc_ = 0;
    TCanvasState state_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::uint32_t copyMode_ = gdi::SRCCOPY;
    gdi::HGDIOBJ oldFont_ = 0, oldPen_ = 0, oldBrush_ = 0;
};

// ---- bitmaps -------------------------------------------------------------------------------------
class TBitmapCanvas;

class TBitmap : public TPersistent {
    KV_OBJECT(TBitmap, TPersistent)
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(const TPersistent* source) override;

    int GetWidth() const { return width_; }
    void SetWidth(int v) { SetSize(v, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int v) { SetSize(width_, v); }
    void SetSize(int width, int height);
    bool Empty() const { return width_ == 0 || height_ == 0; }
    bool GetMonochrome() const { return mono_; }
    void SetMonochrome(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    // clDefault: the bottom-left pixel.
    TColor GetTransparentColor() const;
    void SetTransparentColor(TColor v) { transparentColor_ = v; }

    gdi::HBITMAP Handle();
    TCanvas* Canvas();
    // The pixels (valid until the size changes).
    gdi::Surface* Pixels();
    // PNG or BMP bytes through the installed image codec; false (unchanged) when they are no image.
    bool LoadFromBytes(const std::vector<std::uint8_t>& bytes);
    // Takes a colour image's size and pixels (decoded pixels a caller keeps for many bitmaps).
    void LoadFromPixels(const gdi::Surface& pixels);
    std::vector<std::uint8_t> SaveToPng();
    // Written to and read from form files as PNG bytes ("Data"; a resource name when loaded from one).
    void DefineProperties(TFiler& filer) override;

    TNotifyEvent OnChange;

private:
    friend class TBitmapCanvas;
    void Changed();
    void Allocate();
    int width_ = 0, height_ = 0;
    bool mono_ = false;
    bool transparent_ = false;
    TColor transparentColor_ = gdi::clDefault;
    gdi::HBITMAP handle_ = 0;
    std::unique_ptr<TBitmapCanvas> canvas_;
    std::string resourceName_;
};

}  // namespace ui
