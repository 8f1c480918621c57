// The popups' placement and loop rules (see popup_rules.h).
#include "kit/popups/popup_rules.h"

#include "platform/win/messages.h"
#include "platform/ui/stdctrls/alignment.h"
#include "platform/win/win.h"

namespace kit {

// Computes a popup's screen position and classifies queued messages for the popup loop, with no
// state of its own. PopupGuess comes first, and its result goes through ClampPopup, which needs
// the same anchor to flip the popup above it.
ui::TPoint PopupGuess(const ui::TRect& a, int w, int alignment, int x, int y) {
    if (x == -1 && y == -1) {
        int px = a.left;
        if (alignment == ui::taRightJustify) px = a.right - w;
        else if (alignment == ui::taCenter) px = (a.left + a.right - w) / 2;
        return {px, a.bottom};
    }
    return {a.left + x, a.top + y};
}

ui::TPoint ClampPopup(ui::TPoint p, const ui::TRect& a, int w, int h, const ui::TRect& wa) {
    // Later tests win: a popup wider than the work area keeps its left edge visible, and one too
    // tall its top edge. With a work area 800 high, an anchor from 750 to 780 and h of 100, y goes
    // from 780 to 650.
    if (p.x + w > wa.right) p.x = wa.right - w;
    if (p.y + h > wa.bottom) p.y = a.top - h;  // above the anchor
    if (p.x < wa.left) p.x = wa.left;
    if (p.y < wa.top) p.y = wa.top;
    return p;
}

PopupLoopStep ClassifyPopupMessage(bool hasMessage, std::uint32_t msg, bool insidePopup) {
    if (!hasMessage) return PopupLoopStep::Idle;
    switch (msg) {
    case ui::win::WM_KILLFOCUS:
    case ui::win::CM_POPUPCLOSE:
        return PopupLoopStep::HideAndReturn;
    case ui::win::WM_ACTIVATEAPP:
    case ui::win::CM_DEACTIVATE:
        return PopupLoopStep::HideCloseAndReturn;
    case ui::win::WM_NCLBUTTONDOWN:
    case ui::win::WM_NCRBUTTONDOWN:
    case ui::win::WM_NCMBUTTONDOWN:
    case ui::win::WM_LBUTTONDOWN:
    case ui::win::WM_LBUTTONDBLCLK:
    case ui::win::WM_RBUTTONDOWN:
    case ui::win::WM_RBUTTONDBLCLK:
    case ui::win::WM_MBUTTONDOWN:
    case ui::win::WM_MBUTTONDBLCLK:
        // Presses inside the popup reach its controls as usual; only those outside dismiss it.
        return insidePopup ? PopupLoopStep::Dispatch : PopupLoopStep::ConsumeClose;
    default:
        break;
    }
    if (msg >= ui::win::WM_KEYFIRST && msg <= ui::win::WM_KEYLAST) return PopupLoopStep::ForwardKey;
    return PopupLoopStep::Dispatch;
}

}  // namespace kit
