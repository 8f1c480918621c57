// The dialog manager (platform/docs/gui-layer.md §1.7, §4.6, §4.11): dialog templates in dialog units,
// modal and modeless dialogs driven by dialog procedures, the keyboard rules of IsDialogMessage, the
// dialog item functions and the default dialog procedure. The library dialogs keep their templates as
// data in their own sources and drive them through these calls, as the platform API has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace ui::win {

using INT_PTR = std::intptr_t;
// A dialog procedure answers non-zero when it handled the message (WM_INITDIALOG: non-zero lets the
// dialog manager set the focus; WM_CTLCOLOR*: the brush). Other answers go through SetDlgMsgResult.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles (low word of the template style).
enum : DWORD {
    DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_3DLOOK = 0x04, DS_FIXEDSYS = 0x08, DS_NOFAILCREATE = 0x10,
    DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100,
    DS_SETFOREGROUND = 0x200, DS_CONTROL = 0x400, DS_CENTER = 0x800, DS_CENTERMOUSE = 0x1000,
};
// Messages of the dialog manager.
enum : UINT { DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1 };
constexpr UINT DC_HASDEFID = 0x534B;
// The window class of dialogs.
inline constexpr const char* kDialogClass = "#32770";

// One control of a template. Rectangle in dialog units, relative to the dialog's client area.
struct DialogItem {
    int id = 0;
    std::string className;
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;  // WS_CHILD is added
    DWORD exStyle = 0;
};

// A dialog resource: rectangle in dialog units (the client area's size; the position relative to the
// owner's client area, or the screen without owner), the font used for the units and the controls
// when the style has DS_SETFONT.
struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontFace = "MS Sans Serif";
    int fontPoints = 8;
    std::vector<DialogItem> items;
};

// ---- dialog units --------------------------------------------------------------------------------
struct BaseUnits {
    int x = 0;  // (sum of the advances of A–Z and a–z + 26) / 52
    int y = 0;  // tmHeight
};
// The base units of a font (face, points at 96 dpi).
BaseUnits DialogBaseUnitsOf(const std::string& face, int points);
// The layer's default font ("MS Sans Serif" -11): MAKELONG(x, y), as the platform call answers.
LONG_PTR GetDialogBaseUnits();
// Dialog units of the dialog's font to pixels: x · bx / 4, y · by / 8 (MulDiv, rounded).
bool MapDialogRect(HWND dlg, RECT& r);

// ---- creation, loops, ending ---------------------------------------------------------------------
// Modal: creates the dialog, sends WM_INITDIALOG(lParam = param), shows it, disables the other visible
// enabled top-levels and runs the dialog loop until EndDialog; answers the EndDialog result, or -1 when
// the dialog or one of its controls could not be created.
INT_PTR DialogBoxParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);
// Modeless: creates the dialog and sends WM_INITDIALOG; shown when the template has WS_VISIBLE. Its keys
// go through IsDialogMessage in the caller's loop. 0 when creation failed.
HWND CreateDialogParam(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);
// Ends a modal dialog's loop with the result (the dialog is destroyed when its loop ends); a modeless
// dialog is hidden (DestroyWindow destroys it).
bool EndDialog(HWND dlg, INT_PTR result);
// The keyboard rules of dialogs for a message taken from the queue: false when the message is not for
// dlg or its controls; else the message was handled (converted to a dialog action, or translated and
// dispatched) and true is answered.
bool IsDialogMessage(HWND dlg, const MSG& msg);
// The window procedure of the dialog class: calls the dialog procedure first, then the defaults.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM w, LPARAM l);
// The answer of the current message when the dialog procedure returns non-zero (DWLP_MSGRESULT).
void SetDlgMsgResult(HWND dlg, LRESULT result);
// The font of the dialog (from the template with DS_SETFONT, else the layer's default font).
gdi::HFONT GetDialogFont(HWND dlg);

// ---- items ---------------------------------------------------------------------------------------
HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND h);
bool SetDlgItemText(HWND dlg, int id, const std::string& text);
std::string GetDlgItemText(HWND dlg, int id);
LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM w, LPARAM l);
bool CheckDlgButton(HWND dlg, int id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int id);
// The next (previous) visible, enabled WS_TABSTOP control after ctl in tab order (the template order),
// wrapping round; ctl 0 gives the first (last). ctl itself when there is no other; 0 when none.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, bool previous);
// The next (previous) visible, enabled control of ctl's group (a group starts at a WS_GROUP control and
// runs to the next one), wrapping round inside the group.
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, bool previous);

}  // namespace ui::win
