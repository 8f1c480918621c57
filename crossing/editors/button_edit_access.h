// The kit declares its bitmap-button kinds and its button-edit kinds as two
// plain enumerations of one namespace that share the name bkCustom, so
// kit/buttons/bitbtn.h and kit/edits/button_edit.h cannot be included by the
// same source file. The editors reach the wire field through these two
// functions, defined in a file of their own.
#pragma once

namespace kit {
class TQzButtonEdit;
}
namespace ui {
class TComponent;
class TWinControl;
}  // namespace ui

namespace crossing {

// The component as a button edit, or null when it is none.
kit::TQzButtonEdit* AsButtonEdit(ui::TComponent* component);
// The button edit as the window control it is.
ui::TWinControl* AsWinControl(kit::TQzButtonEdit* edit);

}  // namespace crossing
