// System colours, named colours and system metrics of the layer: the classic standard scheme and fixed
// metrics (platform/docs/gui-layer.md §2.9). The table is the layer's own choice; tests take expected
// colours through ColorToRGB, never from literals.
#pragma once

#include "platform/gdi/types.h"

namespace gdi {

// System colour indices (TColor $FF0000nn).
enum SysColor : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
};

constexpr TColor SysColorToTColor(int nn) { return TColor(0xFF000000u | unsigned(nn)); }

constexpr TColor clScrollBar = SysColorToTColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SysColorToTColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SysColorToTColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SysColorToTColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SysColorToTColor(COLOR_MENU);
constexpr TColor clWindow = SysColorToTColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SysColorToTColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SysColorToTColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SysColorToTColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SysColorToTColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SysColorToTColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SysColorToTColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SysColorToTColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SysColorToTColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SysColorToTColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SysColorToTColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SysColorToTColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SysColorToTColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SysColorToTColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SysColorToTColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SysColorToTColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SysColorToTColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SysColorToTColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SysColorToTColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SysColorToTColor(COLOR_INFOBK);
constexpr TColor clHotLight = SysColorToTColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SysColorToTColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SysColorToTColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SysColorToTColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SysColorToTColor(COLOR_MENUBAR);

// Named fixed colours ($00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The RGB of system colour nn ($00BBGGRR); 0 for an index outside the table.
COLORREF GetSysColor(int nn);
// Resolves a system colour to its RGB; other colours lose their high byte.
COLORREF ColorToRGB(TColor c);
// A solid brush of system colour nn that DeleteObject leaves alone.
HBRUSH GetSysColorBrush(int nn);

// System metrics.
enum SystemMetric : int {
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
    SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
    SM_CYMENU = 15, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_CXFRAME = 32, SM_CYFRAME = 33,
    SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49,
    SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72,
    SM_CXDRAG = 68, SM_CYDRAG = 69, SM_CMONITORS = 80,
    SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME,
    SM_CXSIZEFRAME = SM_CXFRAME, SM_CYSIZEFRAME = SM_CYFRAME,
};

// The fixed metrics of §2.9; screen size and monitor count come from SetScreenMetrics (the window
// system sets them from its monitor list; until then one 1920 x 1080 monitor). 0 for unknown indices.
int GetSystemMetrics(int index);
void SetScreenMetrics(int width, int height, int monitors);

}  // namespace gdi
