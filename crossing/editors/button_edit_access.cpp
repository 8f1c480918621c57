// See button_edit_access.h: the only source file of the editors that sees the
// kit's button edit.
#include "crossing/editors/button_edit_access.h"

#include "kit/edits/button_edit.h"

namespace crossing {

kit::TQzButtonEdit* AsButtonEdit(ui::TComponent* component) { return dynamic_cast<kit::TQzButtonEdit*>(component); }

ui::TWinControl* AsWinControl(kit::TQzButtonEdit* edit) { return edit; }

}  // namespace crossing
