// See button_edit_access.h: the only source file of the editors that sees the
// kit's button edit.
#include "crossing/editors/button_edit_access.h"

#include "crossing/editors/editors.h"
#include "kit/edits/button_edit.h"
#include "platform/ui/classbuilder.h"

namespace crossing {

void DescribeProvod(ui::ClassBuilder<TFormCross>& c) { c.Field("Provod", &TFormCross::Provod); }

ui::TWinControl* AsWinControl(kit::TQzButtonEdit* edit) { return edit; }

}  // namespace crossing
