// The dialog manager: templates to windows, dialog units, the modal loop, EndDialog, the default dialog
// procedure and the item functions (platform/docs/gui-layer.md §1.7, §4.6, §4.11).
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/dialogs/dialog_internal.h"
#include "platform/win/dialogs/window_state.h"
#include "platform/win/host.h"

namespace ui::win {
using detail::DialogState;

namespace {

// a · b / c rounded half away from zero, as the platform's MulDiv.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    long long p = static_cast<long long>(a) * b;
    long long q = (std::llabs(p) * 2 + std::llabs(c)) / (2 * std::llabs(static_cast<long long>(c)));
    return int(((p < 0) != (c < 0)) ? -q : q);
}

gdi::HFONT CreateDialogFont(const std::string& face, int points) {
    gdi::LOGFONT lf;
    lf.lfHeight = -MulDiv(points, 96, 72);
    lf.lfFaceName = face;
    return gdi::CreateFontIndirect(lf);
}

BaseUnits UnitsOfFont(gdi::HFONT font) {
    auto fi = gdi::FontOf(font);
    if (!fi) return {};
    int sum = 0;
    for (char32_t c = 'A'; c <= 'Z'; ++c) sum += fi->Advance(c);
    for (char32_t c = 'a'; c <= 'z'; ++c) sum += fi->Advance(c);
    return {(sum + 26) / 52, fi->Metrics().tmHeight};
}

bool IsColorMessage(UINT msg) { return msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC; }

}  // namespace

BaseUnits DialogBaseUnitsOf(const std::string& face, int points) {
    gdi::HFONT f = CreateDialogFont(face, points);
    BaseUnits u = UnitsOfFont(f);
    gdi::DeleteObject(f);
    return u;
}

LONG_PTR GetDialogBaseUnits() {
    BaseUnits u = DialogBaseUnitsOf("MS Sans Serif", 8);
    return LONG_PTR((unsigned(u.y) << 16) | unsigned(u.x & 0xFFFF));
}

bool MapDialogRect(HWND dlg, RECT& r) {
    DialogState* st = detail::StateOf<DialogState>(dlg);
    if (!st) return false;
    r.left = MulDiv(r.left, st->units.x, 4);
    r.right = MulDiv(r.right, st->units.x, 4);
    r.top = MulDiv(r.top, st->units.y, 8);
    r.bottom = MulDiv(r.bottom, st->units.y, 8);
    return true;
}

gdi::HFONT GetDialogFont(HWND dlg) {
    DialogState* st = detail::StateOf<DialogState>(dlg);
    return st ? st->font : 0;
}

void SetDlgMsgResult(HWND dlg, LRESULT result) {
    if (DialogState* st = detail::StateOf<DialogState>(dlg)) st->msgResult = result;
}

namespace detail {

// Tab order is creation order: the children from the bottom of the z-order (new windows go on top).
std::vector<HWND> ControlsInOrder(HWND dlg) {
    std::vector<HWND> c = GetChildren(dlg);
    std::reverse(c.begin(), c.end());
    return c;
}

HWND CreateDialogImpl(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    gdi::HFONT font = (t.style & DS_SETFONT) ? CreateDialogFont(t.fontFace, t.fontPoints)
                                             : CreateDialogFont("MS Sans Serif", 8);
    BaseUnits u = UnitsOfFont(font);
    auto px = [&](int v) { return MulDiv(v, u.x, 4); };
    auto py = [&](int v) { return MulDiv(v, u.y, 8); };

    DWORD style = t.style & ~WS_VISIBLE;
    DWORD ex = t.exStyle;
    if (t.style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
    if (t.style & DS_CONTROL) ex |= WS_EX_CONTROLPARENT;
    bool child = (style & WS_CHILD) != 0;
    if (modal) style &= ~WS_CHILD, child = false;
    HWND parent = child ? owner : (owner ? GetAncestorRoot(owner) : 0);

    // Created larger than any frame, so the non-client sizes can be read off and the client area made the
    // template's.
    HWND dlg = CreateWindowEx(ex, kDialogClass, t.caption, style, 0, 0, px(t.cx) + 100, py(t.cy) + 100, parent,
                              0, nullptr);
    if (!dlg) {
        gdi::DeleteObject(font);
        return 0;
    }
    DialogState& st = AttachState<DialogState>(dlg);
    st.font = font;
    st.units = u;
    st.modal = modal;

    RECT wr, cr;
    GetWindowRect(dlg, wr);
    GetClientRect(dlg, cr);
    int w = px(t.cx) + wr.Width() - cr.Width();
    int h = py(t.cy) + wr.Height() - cr.Height();
    int x = px(t.x), y = py(t.y);
    if (!child) {
        if (t.style & DS_CENTER) {
            RECT wa{0, 0, 1024, 738};
            if (Host* host = GetHost()) {
                auto mons = host->Monitors();
                for (const Monitor& m : mons)
                    if (m.primary || &m == &mons.front()) wa = m.workArea;
            }
            x = wa.left + (wa.Width() - w) / 2;
            y = wa.top + (wa.Height() - h) / 2;
        } else if (owner) {
            POINT o{0, 0};
            ClientToScreen(parent, o);
            x += o.x;
            y += o.y;
        }
    }
    SetWindowPos(dlg, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);

    // The procedure sees the dialog from WM_SETFONT on, as on the platform.
    if (!IsWindow(dlg)) return 0;
    detail::StateOf<DialogState>(dlg)->proc = proc;
    if (t.style & DS_SETFONT) SendMessage(dlg, WM_SETFONT, WPARAM(font), 0);

    for (const DialogItem& it : t.items) {
        HWND c = CreateWindowEx(it.exStyle, it.className, it.text, it.style | WS_CHILD, px(it.x), py(it.y),
                                px(it.cx), py(it.cy), dlg, it.id, nullptr);
        if (!c) {
            // A control that cannot be made fails the whole dialog, as on the platform.
            if (IsWindow(dlg)) DestroyWindow(dlg);
            return 0;
        }
        if (t.style & DS_SETFONT) SendMessage(c, WM_SETFONT, WPARAM(font), 0);
    }
    if (!IsWindow(dlg)) return 0;

    HWND first = GetNextDlgTabItem(dlg, 0, false);
    LRESULT setFocus = SendMessage(dlg, WM_INITDIALOG, WPARAM(first), param);
    if (!IsWindow(dlg)) return 0;
    DialogState* sp = detail::StateOf<DialogState>(dlg);
    if (setFocus && first && IsWindow(first)) sp->focus = first;

    if ((t.style & WS_VISIBLE) || modal) ShowWindow(dlg, SW_SHOW);
    if (!IsWindow(dlg)) return 0;
    // A visible dialog takes the focus now (a top-level got it through its activation already; a child
    // dialog inside a shown window gets it here).
    sp = detail::StateOf<DialogState>(dlg);
    if (sp->focus && IsWindowVisible(dlg) && IsWindow(sp->focus)) {
        HWND f = GetFocus();
        if (f != sp->focus && !(f && IsChild(dlg, f))) SetFocus(sp->focus);
    }
    return dlg;
}

}  // namespace detail

HWND CreateDialogParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    return detail::CreateDialogImpl(t, owner, proc, param, false);
}

namespace {

// The dialog loop's surroundings: the other top-levels disabled while it runs, the dialog destroyed and
// the previous window activated afterwards, also when the loop is left by an exception.
class ModalScope {
public:
    ModalScope(HWND dlg, HWND previous) : dlg_(dlg), previous_(previous) {
        for (HWND t : GetTopLevels())
            if (t != dlg && IsWindowVisible(t) && IsWindowEnabled(t) && !IsOverlay(t)) {
                EnableWindow(t, false);
                disabled_.push_back(t);
            }
    }
    ~ModalScope() {
        for (HWND t : disabled_)
            if (IsWindow(t)) EnableWindow(t, true);
        if (IsWindow(dlg_)) {
            ShowWindow(dlg_, SW_HIDE);
            DestroyWindow(dlg_);
        }
        if (previous_ && IsWindow(previous_) && IsWindowVisible(previous_)) SetActiveWindow(previous_);
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    HWND dlg_;
    HWND previous_;
    std::vector<HWND> disabled_;
};

}  // namespace

INT_PTR DialogBoxParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    HWND previous = GetActiveWindow();
    HWND dlg = detail::CreateDialogImpl(t, owner, proc, param, true);
    if (!dlg) return -1;
    ModalScope scope(dlg, previous);
    INT_PTR result = 0;
    MSG m;
    for (;;) {
        DialogState* st = detail::StateOf<DialogState>(dlg);
        if (!st) break;  // destroyed without EndDialog: 0
        if (st->ended) {
            result = st->result;
            break;
        }
        if (!GetMessage(m, 0, 0, 0)) {
            // The application is ending: the quit goes on to the outer loop.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (!IsDialogMessage(dlg, m)) {
            TranslateMessage(m);
            DispatchMessage(m);
        }
    }
    return result;
}

bool EndDialog(HWND dlg, INT_PTR result) {
    DialogState* st = detail::StateOf<DialogState>(dlg);
    if (!st) return false;
    st->ended = true;
    st->result = result;
    if (!st->modal) {
        ShowWindow(dlg, SW_HIDE);
    } else {
        // Wakes the loop when EndDialog comes from outside a dispatch (a timer procedure, another loop).
        PostMessage(dlg, WM_NULL, 0, 0);
    }
    return true;
}

// ---- the default dialog procedure -----------------------------------------------------------------

namespace {

HWND DefaultButton(HWND dlg, int& id) {
    DialogState* st = detail::StateOf<DialogState>(dlg);
    if (st && st->defId) {
        id = st->defId;
        return GetDlgItem(dlg, id);
    }
    for (HWND c : detail::ControlsInOrder(dlg))
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
            id = GetDlgCtrlID(c);
            return c;
        }
    id = IDOK;
    return GetDlgItem(dlg, IDOK);
}

void FocusControl(HWND c) {
    if (!c) return;
    SetFocus(c);
    // An edit reached by the keyboard has its text selected, as on the platform.
    if (GetFocus() == c && (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessage(c, EM_SETSEL, 0, -1);
}

}  // namespace

void detail::DialogFocus(HWND c) { FocusControl(c); }

int detail::DefaultId(HWND dlg) {
    int id = IDOK;
    DefaultButton(dlg, id);
    return id;
}

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (DialogState* st = detail::StateOf<DialogState>(dlg); st && st->proc) {
        LRESULT saved = st->msgResult;
        st->msgResult = 0;
        INT_PTR r = st->proc(dlg, msg, wp, lp);
        DialogState* after = detail::StateOf<DialogState>(dlg);
        LRESULT answer = after ? after->msgResult : 0;
        if (after) after->msgResult = saved;
        if (r) {
            if (IsColorMessage(msg) || msg == WM_INITDIALOG) return r;
            if (msg == WM_NCDESTROY) {
                // The record still goes.
            } else {
                return answer;
            }
        }
        if (!after && msg != WM_NCDESTROY) return DefWindowProc(dlg, msg, wp, lp);
    }
    DialogState* st = detail::StateOf<DialogState>(dlg);
    switch (msg) {
        case WM_NCDESTROY:
            if (st) {
                gdi::DeleteObject(st->font);
                detail::DetachState<DialogState>(dlg);
            }
            return DefWindowProc(dlg, msg, wp, lp);
        case WM_ERASEBKGND: {
            // WM_CTLCOLORDLG's brush fills the background (the dialog procedure may answer its own).
            gdi::HBRUSH br = gdi::HBRUSH(SendMessage(dlg, WM_CTLCOLORDLG, wp, LPARAM(dlg)));
            if (!br) return DefWindowProc(dlg, msg, wp, lp);
            RECT r;
            GetClientRect(dlg, r);
            gdi::FillRect(HDC(wp), r, br);
            return 1;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
            gdi::SetBkColor(HDC(wp), gdi::GetSysColor(gdi::COLOR_BTNFACE));
            gdi::SetTextColor(HDC(wp), gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
            return LRESULT(gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            gdi::SetBkColor(HDC(wp), gdi::GetSysColor(gdi::COLOR_WINDOW));
            gdi::SetTextColor(HDC(wp), gdi::GetSysColor(gdi::COLOR_WINDOWTEXT));
            return LRESULT(gdi::GetSysColorBrush(gdi::COLOR_WINDOW));
        case WM_CLOSE: {
            // A close request is the Cancel command; the dialog decides whether it ends.
            HWND cancel = GetDlgItem(dlg, IDCANCEL);
            SendMessage(dlg, WM_COMMAND, WPARAM(IDCANCEL) | (WPARAM(BN_CLICKED) << 16), LPARAM(cancel));
            return 0;
        }
        case WM_ACTIVATE:
            if (!st) return 0;
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f && IsChild(dlg, f)) st->focus = f;
            } else {
                HWND f = GetFocus();
                if (!(f == dlg || (f && IsChild(dlg, f)))) SetFocus(dlg);
            }
            return 0;
        case WM_SETFOCUS:
            // The dialog passes the focus on to its remembered control (WM_INITDIALOG's choice, or the one
            // that had it when the dialog was deactivated); without one the dialog keeps it.
            if (st && st->focus && IsWindow(st->focus) && IsChild(dlg, st->focus)) SetFocus(st->focus);
            return 0;
        case WM_NEXTDLGCTL: {
            HWND to = lp ? HWND(wp) : GetNextDlgTabItem(dlg, GetFocus(), wp != 0);
            if (to && IsChild(dlg, to)) FocusControl(to);
            return 0;
        }
        case DM_GETDEFID: {
            int id = IDOK;
            HWND b = DefaultButton(dlg, id);
            if (!b && !(st && st->defId)) return 0;
            return LRESULT((unsigned(DC_HASDEFID) << 16) | unsigned(id & 0xFFFF));
        }
        case DM_SETDEFID:
            if (st) st->defId = int(wp);
            return 1;
        default: return DefWindowProc(dlg, msg, wp, lp);
    }
}

// ---- items -------------------------------------------------------------------------------------------

HWND GetDlgItem(HWND dlg, int id) {
    for (HWND c : detail::ControlsInOrder(dlg))
        if (GetWindowLongPtr(c, GWLP_ID) == id) return c;
    return 0;
}

int GetDlgCtrlID(HWND h) { return IsWindow(h) ? int(GetWindowLongPtr(h, GWLP_ID)) : 0; }

bool SetDlgItemText(HWND dlg, int id, const std::string& text) {
    HWND c = GetDlgItem(dlg, id);
    return c && SendMessage(c, WM_SETTEXT, 0, LPARAM(text.c_str()));
}

std::string GetDlgItemText(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return {};
    LRESULT n = SendMessage(c, WM_GETTEXTLENGTH, 0, 0);
    std::string buf(std::size_t(std::max<LRESULT>(n, 0)) + 1, '\0');
    LRESULT got = SendMessage(c, WM_GETTEXT, buf.size(), LPARAM(buf.data()));
    buf.resize(std::size_t(std::clamp<LRESULT>(got, 0, LRESULT(buf.size()) - 1)));
    return buf;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM w, LPARAM l) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, w, l) : 0;
}

bool CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return false;
    SendMessage(c, BM_SETCHECK, check, 0);
    return true;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

namespace {
DWORD StyleOf(HWND c) { return DWORD(GetWindowLongPtr(c, GWL_STYLE)); }
// The control's own visible and enabled state: the dialog may still be hidden.
bool Usable(HWND c) { return (StyleOf(c) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }
}  // namespace

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, bool previous) {
    std::vector<HWND> c = detail::ControlsInOrder(dlg);
    if (c.empty()) return 0;
    if (previous) std::reverse(c.begin(), c.end());
    std::size_t n = c.size();
    std::size_t start = 0;
    if (ctl) {
        auto it = std::find(c.begin(), c.end(), ctl);
        if (it == c.end()) {
            // A control inside a nested window counts as its top-level control of the dialog.
            HWND p = ctl;
            while (p && GetParent(p) != dlg) p = GetParent(p);
            it = std::find(c.begin(), c.end(), p);
        }
        start = it == c.end() ? 0 : std::size_t(it - c.begin()) + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        HWND h = c[(start + i) % n];
        if ((StyleOf(h) & WS_TABSTOP) && Usable(h)) return h;
    }
    return 0;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, bool previous) {
    std::vector<HWND> c = detail::ControlsInOrder(dlg);
    auto it = std::find(c.begin(), c.end(), ctl);
    if (it == c.end()) return 0;
    std::size_t at = std::size_t(it - c.begin());
    // The group: back to its WS_GROUP control (or the first), forward to before the next one.
    std::size_t first = at;
    while (first > 0 && !(StyleOf(c[first]) & WS_GROUP)) --first;
    std::size_t last = at + 1;
    while (last < c.size() && !(StyleOf(c[last]) & WS_GROUP)) ++last;
    std::size_t n = last - first;
    for (std::size_t i = 1; i <= n; ++i) {
        std::size_t k = previous ? first + (at - first + n - i) % n : first + (at - first + i) % n;
        if (Usable(c[k])) return c[k];
    }
    return ctl;
}

}  // namespace ui::win
