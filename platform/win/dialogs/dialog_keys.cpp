// The keyboard rules of dialogs (IsDialogMessage) and the dialog window class
// (platform/docs/gui-layer.md §4.6, §4.11): Tab and Shift+Tab over the tab stops, arrows inside a group,
// Enter and Esc as commands, mnemonics; every control's WM_GETDLGCODE decides which keys it keeps.
#include <algorithm>

#include "platform/base/text.h"
#include "platform/win/dialogs/dialog_internal.h"
#include "platform/win/dialogs/dialogs.h"

namespace ui::win {

namespace {

// Turns keyboard messages for a dialog or its children into focus moves, button clicks and
// WM_COMMAND messages. IsDialogMessage asks the receiving control through WM_GETDLGCODE whether it
// keeps a key; kept keys, and messages that no rule takes, go on to TranslateMessage and
// DispatchMessage. Typed characters come back as messages of their own, which Mnemonic matches
// against the captions. No state is held here: focus, styles and tab order are read afresh from
// the windows.
DWORD StyleOf(HWND c) { return DWORD(GetWindowLongPtr(c, GWL_STYLE)); }
bool Usable(HWND c) { return (StyleOf(c) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }
LRESULT CodeOf(HWND c, const MSG* m) {
    return SendMessage(c, WM_GETDLGCODE, m ? m->wParam : 0, LPARAM(m));
}
// The id is masked to the low word so that a negative one cannot spill into the notification code:
// -1 gives 0xFFFF below BN_CLICKED.
WPARAM Command(int id) { return WPARAM(unsigned(id) & 0xFFFF) | (WPARAM(BN_CLICKED) << 16); }

// The caption marks c with "&" (not "&&"), compared without case.
bool IsAccel(char32_t c, const std::string& caption) {
    std::u32string s = plat::Utf8ToUtf32(caption);
    // Stopping one short means a trailing "&" marks nothing. In "R&&D &Save" the pair is skipped
    // whole, and the first single "&" decides: S.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != U'&') continue;
        if (s[i + 1] == U'&') {
            ++i;
            continue;
        }
        return plat::LowerCaseChar(s[i + 1]) == plat::LowerCaseChar(c);
    }
    return false;
}

// The control after c in tab order that can take the focus (a static's mnemonic goes there).
HWND AfterStatic(HWND dlg, HWND c) {
    std::vector<HWND> all = detail::ControlsInOrder(dlg);
    auto it = std::find(all.begin(), all.end(), c);
    // c must be in the list, because the iterator advances before it is tested. There is no wrap:
    // a static with nothing usable after it gives 0.
    for (++it; it != all.end(); ++it)
        if (Usable(*it) && !(CodeOf(*it, nullptr) & DLGC_STATIC)) return *it;
    return 0;
}

// A mnemonic: searched from the control after the focus, wrapping round.
bool Mnemonic(HWND dlg, char32_t ch) {
    std::vector<HWND> all = detail::ControlsInOrder(dlg);
    if (all.empty()) return false;
    HWND focus = GetFocus();
    std::size_t start = 0;
    if (auto it = std::find(all.begin(), all.end(), focus); it != all.end())
        start = std::size_t(it - all.begin()) + 1;
    // With four controls and the focus on index 2 the order is 3, 0, 1, 2, so the focused control
    // is tried last and repeated presses step through controls sharing a letter.
    for (std::size_t i = 0; i < all.size(); ++i) {
        HWND c = all[(start + i) % all.size()];
        if (!Usable(c)) continue;
        LRESULT code = CodeOf(c, nullptr);
        // The style bit is tested only on statics, since the low style bits mean something else in
        // each window class.
        if ((code & DLGC_STATIC) && (StyleOf(c) & SS_NOPREFIX)) continue;
        if (!IsAccel(ch, GetWindowText(c))) continue;
        if (code & DLGC_STATIC) {
            // The key counts as handled even when no control follows the static.
            if (HWND next = AfterStatic(dlg, c)) detail::DialogFocus(next);
            return true;
        }
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessage(c, BM_CLICK, 0, 0);
        } else if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
            SetFocus(c);
            SendMessage(c, BM_CLICK, 0, 0);
        } else {
            detail::DialogFocus(c);
        }
        return true;
    }
    return false;
}

}  // namespace

bool IsDialogMessage(HWND dlg, const MSG& msg) {
    // False leaves the message to the caller; true means it was handled or dispatched here, so the
    // caller must not dispatch it again.
    if (!IsWindow(dlg) || !(msg.hwnd == dlg || IsChild(dlg, msg.hwnd))) return false;
    switch (msg.message) {
        case WM_KEYDOWN: {
            int vk = int(msg.wParam);
            if (vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE && (vk < VK_LEFT || vk > VK_DOWN)) break;
            // Each key is the control's when its code has the key's bit: Tab DLGC_WANTTAB, arrows
            // DLGC_WANTARROWS, Enter and Esc DLGC_WANTALLKEYS.
            LRESULT code = CodeOf(msg.hwnd, &msg);
            bool shift = GetKeyState(VK_SHIFT) < 0;
            HWND focus = GetFocus();
            HWND from = focus && IsChild(dlg, focus) ? focus : 0;
            switch (vk) {
                case VK_TAB: {
                    // This break leaves only the inner switch; the one after it leaves the outer,
                    // so the control still gets its key through the dispatch at the end.
                    if (code & DLGC_WANTTAB) break;
                    if (GetKeyState(VK_CONTROL) < 0) break;
                    HWND next = GetNextDlgTabItem(dlg, from, shift);
                    if (next) detail::DialogFocus(next);
                    return true;
                }
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    if (!from) return true;
                    HWND next = GetNextDlgGroupItem(dlg, from, vk == VK_LEFT || vk == VK_UP);
                    if (!next || next == from) return true;
                    LRESULT nc = CodeOf(next, nullptr);
                    if (nc & DLGC_RADIOBUTTON) {
                        // An arrow onto an automatic radio button checks it.
                        SetFocus(next);
                        // A button already checked gets the focus but no second click.
                        if ((StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                            SendMessage(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
                            SendMessage(next, BM_CLICK, 0, 0);
                    } else {
                        detail::DialogFocus(next);
                    }
                    return true;
                }
                case VK_RETURN: {
                    if (code & DLGC_WANTALLKEYS) break;
                    int id;
                    HWND target;
                    // A focused push button takes Enter ahead of the default one.
                    if (from && (CodeOf(from, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                        target = from;
                        id = GetDlgCtrlID(from);
                    } else {
                        id = detail::DefaultId(dlg);
                        // With no such control the target is 0, and the command is still sent with
                        // a null lParam.
                        target = GetDlgItem(dlg, id);
                    }
                    if (target && !IsWindowEnabled(target)) {
                        MessageBeep(0);
                        return true;
                    }
                    SendMessage(dlg, WM_COMMAND, Command(id), LPARAM(target));
                    return true;
                }
                case VK_ESCAPE:
                    if (code & DLGC_WANTALLKEYS) break;
                    SendMessage(dlg, WM_COMMAND, Command(IDCANCEL), LPARAM(GetDlgItem(dlg, IDCANCEL)));
                    return true;
                default: break;
            }
            break;
        }
        case WM_CHAR: {
            // Control characters such as Tab (9), Enter (13) and Esc (27) cannot be mnemonics.
            if (msg.wParam < 32) break;
            LRESULT code = CodeOf(msg.hwnd, &msg);
            // Without this test, letters typed into an edit would trigger mnemonics.
            if (code & DLGC_WANTCHARS) break;
            if (Mnemonic(dlg, char32_t(msg.wParam))) return true;
            break;
        }
        // Alt with a letter skips the DLGC_WANTCHARS test, so mnemonics work even from a control
        // that takes characters.
        case WM_SYSCHAR:
            if (Mnemonic(dlg, char32_t(msg.wParam))) return true;
            break;
        default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

void detail::RegisterDialogClass() {
    WNDCLASS c;
    c.lpszClassName = kDialogClass;
    c.lpfnWndProc = DefDlgProc;
    c.background = gdi::clBtnFace;
    RegisterClass(c);
}

}  // namespace ui::win
