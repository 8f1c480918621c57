// The layer's GDI: object handles, device contexts with their state, clipping and regions, primitives,
// blits, DrawEdge, DrawFrameControl and text output, on the rules of platform/docs/gui-layer.md §2.
// Every rule there is the layer's declared model of the platform's drawing; it is tested as stated and
// cannot be proven pixel-identical to the original platform on this machine.
// Threading: handles and DCs belong to the GUI thread; nothing here locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/colors.h"
#include "platform/gdi/font.h"
#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/types.h"

namespace gdi {

struct LOGPEN {
    int lopnStyle = PS_SOLID;
    int lopnWidth = 1;
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    int lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    HBITMAP lbHatch = 0;  // BS_PATTERN: the bitmap
};

struct BITMAP {
    int bmWidth = 0;
    int bmHeight = 0;
    int bmBitsPixel = 32;  // 1 for monochrome
};

// ---- objects -------------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN& lp);
HBRUSH CreateSolidBrush(COLORREF colour);
// The brush copies the top-left 8 x 8 pixels of the bitmap (a monochrome one paints 0 in the text
// colour and 1 in the background colour).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH& lb);
// bitsPerPixel 1 makes a monochrome bitmap, anything else a 32-bit one. New pixels are white (1).
HBITMAP CreateBitmap(int width, int height, int planes, int bitsPerPixel);
// Of the format of the DC's surface: a memory DC still holding its default 1 x 1 bitmap is monochrome.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The 8 x 8 checker with fg where row and column parity are equal, bg elsewhere.
HBITMAP AllocPatternBitmap(COLORREF bg, COLORREF fg);
HFONT CreateFontIndirect(const LOGFONT& lf);
HGDIOBJ GetStockObject(int index);
// False, doing nothing, for an object selected into a DC or held by a saved DC state; stock objects
// are kept (true).
BOOL DeleteObject(HGDIOBJ object);
int GetObjectType(HGDIOBJ object);
bool GetObject(HGDIOBJ pen, LOGPEN& out);
bool GetObject(HGDIOBJ brush, LOGBRUSH& out);
bool GetObject(HGDIOBJ font, LOGFONT& out);
bool GetObject(HGDIOBJ bitmap, BITMAP& out);
// The pixels of a bitmap (null for another handle); valid until the bitmap is deleted.
Surface* BitmapSurface(HBITMAP bitmap);
// The opened font of a font handle (for measuring without a DC).
std::shared_ptr<const FontInstance> FontOf(HFONT font);

// ---- regions -------------------------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT& r);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreateRegionHandle(const Region& region);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst = a op b; returns the kind of dst or ERROR.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT& r);
int GetRgnBox(HRGN rgn, RECT& box);
BOOL EqualRgn(HRGN a, HRGN b);
const Region* RegionOf(HRGN rgn);

// ---- device contexts -----------------------------------------------------------------------------

// A memory DC holding the stock 1 x 1 monochrome bitmap; the argument is ignored.
HDC CreateCompatibleDC(HDC compatibleWith);
// A DC on a surface the caller owns (the window system's back buffers): logical (0, 0) is `origin` of
// the surface and `systemClip` (in surface coordinates, cut to the surface) is the system clip.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const Region& systemClip);
void SetSystemClip(HDC dc, const Region& systemClip);
BOOL DeleteDC(HDC dc);
Surface* DCSurface(HDC dc);
POINT DCOrigin(HDC dc);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // a region selects a copy as clip and returns its kind
HGDIOBJ GetCurrentObject(HDC dc, int objectType);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int level);

COLORREF SetTextColor(HDC dc, COLORREF c);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF c);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
unsigned SetTextAlign(HDC dc, unsigned align);
unsigned GetTextAlign(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC dc, POINT* org);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* org);
// Moves the logical origin by (dx, dy): window origin -= (dx, dy).
void MoveWindowOrg(HDC dc, int dx, int dy);

// ---- clipping --------------------------------------------------------------------------------------

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// Null removes the application clip; a region (device coordinates of the DC) replaces it.
int SelectClipRgn(HDC dc, HRGN rgn);
int GetClipBox(HDC dc, RECT& box);
// 1 and a copy in rgn (device coordinates of the DC) when there is an application clip, else 0.
int GetClipRgn(HDC dc, HRGN rgn);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT& r);

// ---- primitives -----------------------------------------------------------------------------------

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC dc, POINT* pos);
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// A brush handle, or a system colour index + 1.
int FillRect(HDC dc, const RECT& r, HBRUSH brush);
int FrameRect(HDC dc, const RECT& r, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT& r);
BOOL DrawFocusRect(HDC dc, const RECT& r);
BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL InvertRgn(HDC dc, HRGN rgn);

// ---- blits -----------------------------------------------------------------------------------------

// Any operation outside the ten of §2.4 throws std::logic_error.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, std::uint32_t rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, std::uint32_t rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, std::uint32_t rop);
// Copies, stretched as StretchBlt, only the pixels whose mask value (mono DC, same source mapping from
// (mx, my)) is 0.
BOOL TransparentStretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                           HDC mask, int mx, int my);
// Copies stretched, replacing the source pixels equal to `colour` by the destination's brush.
BOOL BrushCopy(HDC dst, const RECT& dest, HDC src, const RECT& source, COLORREF colour);

// ---- edges and frame controls ------------------------------------------------------------------

constexpr unsigned BDR_RAISEDOUTER = 0x1;
constexpr unsigned BDR_SUNKENOUTER = 0x2;
constexpr unsigned BDR_RAISEDINNER = 0x4;
constexpr unsigned BDR_SUNKENINNER = 0x8;
constexpr unsigned BDR_OUTER = 0x3;
constexpr unsigned BDR_INNER = 0xC;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 0x1;
constexpr unsigned BF_TOP = 0x2;
constexpr unsigned BF_RIGHT = 0x4;
constexpr unsigned BF_BOTTOM = 0x8;
constexpr unsigned BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr unsigned BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr unsigned BF_MIDDLE = 0x800;
constexpr unsigned BF_SOFT = 0x1000;
constexpr unsigned BF_ADJUST = 0x2000;
constexpr unsigned BF_FLAT = 0x4000;
constexpr unsigned BF_MONO = 0x8000;

BOOL DrawEdge(HDC dc, RECT& r, unsigned edge, unsigned flags);

constexpr unsigned DFC_CAPTION = 1;
constexpr unsigned DFC_MENU = 2;
constexpr unsigned DFC_SCROLL = 3;
constexpr unsigned DFC_BUTTON = 4;
constexpr unsigned DFCS_BUTTONCHECK = 0x0;
constexpr unsigned DFCS_BUTTONRADIOIMAGE = 0x1;
constexpr unsigned DFCS_BUTTONRADIOMASK = 0x2;
constexpr unsigned DFCS_BUTTONRADIO = 0x4;
constexpr unsigned DFCS_BUTTON3STATE = 0x8;
constexpr unsigned DFCS_BUTTONPUSH = 0x10;
constexpr unsigned DFCS_CAPTIONCLOSE = 0x0;
constexpr unsigned DFCS_CAPTIONMIN = 0x1;
constexpr unsigned DFCS_CAPTIONMAX = 0x2;
constexpr unsigned DFCS_CAPTIONRESTORE = 0x3;
constexpr unsigned DFCS_SCROLLUP = 0x0;
constexpr unsigned DFCS_SCROLLDOWN = 0x1;
constexpr unsigned DFCS_SCROLLLEFT = 0x2;
constexpr unsigned DFCS_SCROLLRIGHT = 0x3;
constexpr unsigned DFCS_SCROLLCOMBOBOX = 0x5;
constexpr unsigned DFCS_INACTIVE = 0x100;
constexpr unsigned DFCS_PUSHED = 0x200;
constexpr unsigned DFCS_CHECKED = 0x400;
constexpr unsigned DFCS_TRANSPARENT = 0x800;
constexpr unsigned DFCS_HOT = 0x1000;
constexpr unsigned DFCS_ADJUSTRECT = 0x2000;
constexpr unsigned DFCS_FLAT = 0x4000;
constexpr unsigned DFCS_MONO = 0x8000;

BOOL DrawFrameControl(HDC dc, RECT& r, unsigned type, unsigned state);

// ---- text --------------------------------------------------------------------------------------------

BOOL GetTextMetrics(HDC dc, TEXTMETRIC& tm);
// cx = sum of the advances, cy = tmHeight for every string. Text is UTF-8.
BOOL GetTextExtentPoint32(HDC dc, const std::string& text, SIZE& size);
BOOL TextOut(HDC dc, int x, int y, const std::string& text);
// dx: optional whole-pixel advance per code point.
BOOL ExtTextOut(HDC dc, int x, int y, unsigned options, const RECT* rect, const std::string& text,
                const int* dx = nullptr);

constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_PATH_ELLIPSIS = 0x4000;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
constexpr unsigned DT_RTLREADING = 0x20000;
constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;

// count -1 (or any negative value) takes the whole string; otherwise the first count bytes.
int DrawText(HDC dc, const std::string& text, int count, RECT& r, unsigned format);

// ---- recording DC ------------------------------------------------------------------------------------

// While attached, the DC still draws and also logs each top-level primitive with resolved arguments
// (calls made inside another recorded call, such as DrawText's TextOut, are not logged again).
struct Recording {
    std::vector<std::string> calls;
};
std::shared_ptr<Recording> StartRecording(HDC dc);
void StopRecording(HDC dc);

}  // namespace gdi
