// Internal: what the common controls of this folder share — notifications to the parent, the font they
// were given, and the text metrics of that font. Not part of the folder's interface.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace ui::win::detail {

// Fills the head and sends WM_NOTIFY(id, hdr) to the parent; the parent's answer.
inline LRESULT Notify(HWND from, int code, NMHDR& hdr) {
    hdr.hwndFrom = from;
    hdr.idFrom = UINT_PTR(GetWindowLongPtr(from, GWLP_ID));
    hdr.code = code;
    HWND parent = GetParent(from);
    return parent ? SendMessage(parent, WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(&hdr)) : 0;
}

// The font a control draws with: WM_SETFONT's, else the layer's default GUI font.
inline gdi::HFONT FontOr(gdi::HFONT f) {
    return f ? f : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
}

inline gdi::TEXTMETRIC MetricsOf(gdi::HFONT f) {
    gdi::TEXTMETRIC tm;
    if (auto fi = gdi::FontOf(FontOr(f))) tm = fi->Metrics();
    return tm;
}

inline int TextWidth(gdi::HFONT f, const std::string& s) {
    auto fi = gdi::FontOf(FontOr(f));
    if (!fi) return 0;
    int w = 0;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t cp = c;
        if (n > 1) {
            cp = c & (0x3F >> (n - 1));
            for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        w += fi->Advance(cp);
        i += n;
    }
    return w;
}

}  // namespace ui::win::detail
