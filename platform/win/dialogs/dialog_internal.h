// Internal: the record of a dialog window and what the dialog manager's files share. Not part of the
// folder's interface.
#pragma once

#include <vector>

#include "platform/win/dialogs/dialogs.h"

namespace ui::win::detail {

struct DialogState {
    static constexpr const char* kProp = "kv.dialog";
    DLGPROC proc = nullptr;
    gdi::HFONT font = 0;  // owned
    BaseUnits units;
    LRESULT msgResult = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    HWND focus = 0;  // the control that had the focus when the dialog was last deactivated
    int defId = 0;   // DM_SETDEFID
};

HWND CreateDialogImpl(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal);
// The dialog's controls in tab order (creation order).
std::vector<HWND> ControlsInOrder(HWND dlg);
// Moves the focus to a control as the keyboard does (an edit's text is selected).
void DialogFocus(HWND c);
// The id Enter gives: DM_SETDEFID's, else the default push button's, else IDOK.
int DefaultId(HWND dlg);
// The dialog class and the common control classes.
void RegisterDialogClass();

}  // namespace ui::win::detail
