// The rich edit's copy: the text goes to the desktop clipboard through the platform's clipboard service.
#include "platform/base/services.h"
#include "platform/win/dialogs/rich_edit_internal.h"

namespace ui::win::detail {

void CopyText(const std::string& text) { plat::SetClipboardText(text); }

}  // namespace ui::win::detail
