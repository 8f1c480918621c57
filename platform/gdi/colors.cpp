// The classic standard colour scheme and the fixed system metrics (platform/docs/gui-layer.md §2.9).
#include "platform/gdi/colors.h"

#include <array>

namespace gdi {

namespace {

// RGB written RRGGBB as in the table of §2.9; stored resolved ($00BBGGRR) by Swap.
constexpr COLORREF Swap(std::uint32_t rrggbb) {
    // Exchanges the outer bytes and keeps green in place: 0x0A246A becomes 0x6A240A.
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// Indexed directly by the COLOR_ constants, so the order must follow that enum. The filler at 25
// keeps entries 26 to 30 in their places.
constexpr std::array<COLORREF, 31> kScheme = {
    Swap(0xD4D0C8), Swap(0x3A6EA5), Swap(0x0A246A), Swap(0x808080), Swap(0xD4D0C8), Swap(0xFFFFFF),
    Swap(0x000000), Swap(0x000000), Swap(0x000000), Swap(0xFFFFFF), Swap(0xD4D0C8), Swap(0xD4D0C8),
    Swap(0x808080), Swap(0x0A246A), Swap(0xFFFFFF), Swap(0xD4D0C8), Swap(0x808080), Swap(0x808080),
    Swap(0x000000), Swap(0xD4D0C8), Swap(0xFFFFFF), Swap(0x404040), Swap(0xD4D0C8), Swap(0x000000),
    Swap(0xFFFFE1), Swap(0x000000) /* 25: not in the scheme */, Swap(0x000080), Swap(0xA6CAF0),
    Swap(0xC0C0C0), Swap(0x0A246A), Swap(0xD4D0C8),
};

struct Screen {
    int width = 1920;
    int height = 1080;
    int monitors = 1;
};

// The one Screen record that SetScreenMetrics replaces and GetSystemMetrics reads.
Screen& ScreenInfo() {
    static Screen s;
    return s;
}

}  // namespace

COLORREF GetSysColor(int nn) {
    if (nn < 0 || nn >= int(kScheme.size())) return 0;
    return kScheme[nn];
}

// A high byte of 0xFF marks a system colour whose index is the low byte: clBtnFace, 0xFF00000F,
// reads entry 15 and gives 0xC8D0D4. Anything else is masked, so clNone resolves to white and
// clDefault to black.
COLORREF ColorToRGB(TColor c) {
    std::uint32_t u = std::uint32_t(c);
    if ((u & 0xFF000000u) == 0xFF000000u) return GetSysColor(int(u & 0xFF));
    return u & 0xFFFFFF;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN: return ScreenInfo().width;
        case SM_CYSCREEN: return ScreenInfo().height;
        case SM_CMONITORS: return ScreenInfo().monitors;
        case SM_CXBORDER: case SM_CYBORDER: return 1;
        case SM_CXEDGE: case SM_CYEDGE: return 2;
        // SM_CXFIXEDFRAME and SM_CYFIXEDFRAME equal these two constants, so they are answered here
        // as well; a separate case for them would not compile.
        case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME: case SM_CYFRAME: return 4;
        case SM_CYCAPTION: return 19;
        case SM_CYSMCAPTION: return 16;
        case SM_CYMENU: return 19;
        case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
        case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
        case SM_CXICON: case SM_CYICON: return 32;
        case SM_CXSMICON: case SM_CYSMICON: return 16;
        case SM_CXCURSOR: case SM_CYCURSOR: return 32;
        case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
        case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
        case SM_CXDRAG: case SM_CYDRAG: return 4;
        default: return 0;
    }
}

// Replaces all three values together; the other metrics are constants and do not follow the screen
// size.
void SetScreenMetrics(int width, int height, int monitors) {
    ScreenInfo() = {width, height, monitors};
}

}  // namespace gdi
