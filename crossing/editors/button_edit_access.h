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
class TWinControl;
template <class T> class ClassBuilder;
}

namespace crossing {

class TFormCross;

// Binds the crossing editor's field Provod (the binding needs the full type).
void DescribeProvod(ui::ClassBuilder<TFormCross>& c);

// The button edit as the window control it is.
ui::TWinControl* AsWinControl(kit::TQzButtonEdit* edit);

}  // namespace crossing
