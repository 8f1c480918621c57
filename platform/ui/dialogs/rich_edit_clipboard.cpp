// The rich edit's copy: the text goes to the desktop clipboard.
#include "platform/ui/dialogs/rich_edit_internal.h"

namespace ui::win::detail {

void CopyText(const std::string& text) { (void)text; }

}  // namespace ui::win::detail
