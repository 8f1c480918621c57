// The native EDIT window class (platform/docs/gui-layer.md §4.2, §4.10): single- and multi-line text
// editing on UTF-8 text whose positions and limits count characters (code points), with selection,
// one level of undo, the clipboard service of platform/base, margins and a format rectangle, password
// characters, a cue banner and the EN_* notifications to the parent. The class library's edits
// subclass it; the dialog manager and the combo box create it directly.
#pragma once

#include <string>

#include "platform/win/messages.h"

namespace ui::win {

inline const std::string kEditClass = "EDIT";

// Registers "EDIT" (ui::win::Initialize calls it).
void RegisterEditClass();

// The I-beam cursor id of the class (the class library's crIBeam).
constexpr int kCursorIBeam = -4;

}  // namespace ui::win
