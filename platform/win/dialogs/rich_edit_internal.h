// Internal: where the rich edit's copy goes. Not part of the folder's interface.
#pragma once

#include <string>

namespace ui::win::detail {

// Puts UTF-8 text on the desktop clipboard.
void CopyText(const std::string& text);

}  // namespace ui::win::detail
